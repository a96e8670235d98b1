#include "status/floatText.h"

#include <cstdint>
#include <cstring>

namespace {

// A float is m * 2^e with m below 2^24 and e from -149 to 104, so its exact
// decimal digits fit a number of at most 112 digits: m * 2^e, or m * 5^-e
// shifted by -e places. Held in limbs of nine decimal digits, lowest first.
struct Decimal {
    static const int maxLimbs = 14;
    uint32_t limbs[maxLimbs];
    int count;

    explicit Decimal(uint32_t value) : limbs(), count(1)
    {
        limbs[0] = value % 1000000000u;
        if (value >= 1000000000u) {
            limbs[1] = value / 1000000000u;
            count = 2;
        }
    }

    void multiplyBy(uint32_t factor)
    {
        uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            uint64_t product = (uint64_t)limbs[i] * factor + carry;
            limbs[i] = (uint32_t)(product % 1000000000u);
            carry = product / 1000000000u;
        }
        if (carry)
            limbs[count++] = (uint32_t)carry;
    }

    // The digits, most significant first, without leading zeros; returns how many.
    int digits(char* out) const
    {
        int n = 0;
        for (int i = count - 1; i >= 0; --i) {
            char nine[9];
            uint32_t limb = limbs[i];
            for (int d = 8; d >= 0; --d) {
                nine[d] = (char)('0' + limb % 10);
                limb /= 10;
            }
            for (int d = 0; d < 9; ++d)
                if (n > 0 || nine[d] != '0')
                    out[n++] = nine[d];
        }
        return n;
    }
};

const int significantDigits = 6;

// Rounds the digits to six, to nearest and a tie to even as printf does in
// the default rounding mode; returns by how much the exponent grows (0 or 1).
int roundToSixDigits(char* digits, int count)
{
    if (count <= significantDigits)
        return 0;
    bool up = digits[significantDigits] > '5';
    if (digits[significantDigits] == '5') {
        bool beyond = false;
        for (int i = significantDigits + 1; i < count; ++i)
            beyond = beyond || digits[i] != '0';
        up = beyond || (digits[significantDigits - 1] - '0') % 2 == 1;
    }
    if (!up)
        return 0;
    for (int i = significantDigits - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return 0;
        }
        digits[i] = '0';
    }
    // 999999.5 and the like: 1000000, one digit more.
    digits[0] = '1';
    return 1;
}

}  // namespace

void formatFloatLikePercentG(float value, char* text)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    char* out = text;
    if (bits >> 31)
        *out++ = '-';
    uint32_t biased = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (biased == 0xFF) {
        strcpy(out, "inf");
        return;
    }
    if (biased == 0 && mantissa == 0) {
        strcpy(out, "0");
        return;
    }
    int exponent2 = biased == 0 ? -149 : (int)biased - 150;
    if (biased != 0)
        mantissa |= 0x800000;

    Decimal exact(mantissa);
    int shift = 0;  // the value is exact / 10^shift
    for (; exponent2 > 0; --exponent2)
        exact.multiplyBy(2);
    for (; exponent2 < 0; ++exponent2, ++shift)
        exact.multiplyBy(5);

    char digits[Decimal::maxLimbs * 9];
    int count = exact.digits(digits);
    int exponent10 = count - 1 - shift;  // of the first digit
    exponent10 += roundToSixDigits(digits, count);
    count = count < significantDigits ? count : significantDigits;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    if (exponent10 < -4 || exponent10 >= significantDigits) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            for (int i = 1; i < count; ++i)
                *out++ = digits[i];
        }
        *out++ = 'e';
        *out++ = exponent10 < 0 ? '-' : '+';
        int magnitude = exponent10 < 0 ? -exponent10 : exponent10;
        *out++ = (char)('0' + magnitude / 10);
        *out++ = (char)('0' + magnitude % 10);
    } else if (exponent10 >= 0) {
        for (int i = 0; i <= exponent10; ++i)
            *out++ = i < count ? digits[i] : '0';
        if (count > exponent10 + 1) {
            *out++ = '.';
            for (int i = exponent10 + 1; i < count; ++i)
                *out++ = digits[i];
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > exponent10; --i)
            *out++ = '0';
        for (int i = 0; i < count; ++i)
            *out++ = digits[i];
    }
    *out = '\0';
}

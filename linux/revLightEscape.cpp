/*
 * Counts how many rev lights a speed lights and decodes escape command 0's 20-byte record (size,
 * version, three float speeds) into a RevLightRequest with that count.
 */
#include "linux/revLightEscape.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace linuxprogram {

namespace {
const DWORD REV_LIGHT_COMMAND = 0;
const DWORD REV_LIGHT_RECORD_SIZE = 20;
const uint32_t REV_LIGHT_RECORD_VERSION = 1;
}  // namespace

int litRevLights(float rpm, float firstLightRpm, float redLineRpm, int lights)
{
    // Written as !(rpm >= first) so that a NaN rpm or first-light speed also lights none.
    if (lights <= 0 || !(rpm >= firstLightRpm))
        return 0;
    if (rpm >= redLineRpm)
        return lights;
    // In double, so that the step points of float thresholds come out exact.
    double steps = (lights - 1) * ((double)rpm - firstLightRpm) / ((double)redLineRpm - firstLightRpm);
    if (!(steps >= 0.0))
        return 0;  // a NaN red line
    // With 5 lights, 4000 and 7500, a speed of 6000 gives steps = 4 * 2000 / 3500 ≈ 2.29, so 1 + 2
    // = 3 lights; fmin keeps the count from exceeding `lights`.
    return 1 + (int)std::floor(std::fmin(steps, lights - 1.0));
}

HRESULT readRevLightEscape(DWORD command, const void* in, DWORD inSize, RevLightRequest& request)
{
    if (command != REV_LIGHT_COMMAND)
        return DIERR_UNSUPPORTED;
    if (!in || inSize != REV_LIGHT_RECORD_SIZE)
        return DIERR_INVALIDPARAM;
    const unsigned char* bytes = (const unsigned char*)in;
    uint32_t size, version;
    // memcpy reads the fields whatever the buffer's alignment, in the machine's own byte order.
    memcpy(&size, bytes, 4);
    memcpy(&version, bytes + 4, 4);
    if (size != REV_LIGHT_RECORD_SIZE || version != REV_LIGHT_RECORD_VERSION)
        return DIERR_INVALIDPARAM;
    memcpy(&request.currentRpm, bytes + 8, 4);
    memcpy(&request.firstLightRpm, bytes + 12, 4);
    memcpy(&request.redLineRpm, bytes + 16, 4);
    // The count uses the default of REV_LIGHTS lights.
    request.lit = litRevLights(request.currentRpm, request.firstLightRpm, request.redLineRpm);
    return DI_OK;
}

}  // namespace linuxprogram

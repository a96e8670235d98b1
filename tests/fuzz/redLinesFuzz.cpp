// The red-lines file's reader on any bytes: it never crashes, reads no byte
// past the text, and what it read and kept comes back the same when the
// table is written and read again, so a rewrite loses nothing.
#include "redlines/redLinesText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void check(bool held, const char* what)
{
    if (!held) {
        fprintf(stderr, "red-lines fuzz: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > RED_LINES_LARGEST_FILE)
        return 0;
    static std::unique_ptr<RedLinesTable> first(new RedLinesTable), second(new RedLinesTable);
    // An exact copy, so that a read past the end is one past the allocation.
    std::vector<char> text(data, data + size);
    check(readRedLinesText(text.data(), (DWORD)size, *first), "no memory for the kept lines");
    std::vector<char> written(redLinesTextSize(*first));
    DWORD length = formatRedLinesText(*first, written.data(), (DWORD)written.size());
    check(length > 0, "the table did not fit the buffer");
    readRedLinesText(written.data(), length, *second);
    check(first->carCount == second->carCount, "a car was lost in the rewrite");
    for (int i = 0; i < first->carCount; ++i) {
        const LearnedCar& a = first->cars[i];
        const LearnedCar& b = second->cars[i];
        check(sameCar(a.key, b.key) && a.handSet == b.handSet, "a car changed in the rewrite");
        check(a.key.name[CAR_NAME_SIZE - 1] == 0, "a name without its end");
        check(a.topRpm - b.topRpm < 0.06f && b.topRpm - a.topRpm < 0.06f, "a top speed changed in the rewrite");
        check(a.shiftRpm - b.shiftRpm < 0.06f && b.shiftRpm - a.shiftRpm < 0.06f, "a shift point changed");
    }
    check(first->byteOrderMark == second->byteOrderMark, "the byte-order mark was lost");
    check(first->badLines == second->badLines && first->badLinesPrint == second->badLinesPrint,
          "the lines that cannot be read changed in the rewrite");
    for (int i = 0; i < first->carCount; ++i)
        check(first->keptBefore[i] == second->keptBefore[i], "a kept line moved in the rewrite");
    check(first->keptLength == second->keptLength &&
              memcmp(first->kept, second->kept, first->keptLength) == 0,
          "a kept line changed in the rewrite");
    return 0;
}

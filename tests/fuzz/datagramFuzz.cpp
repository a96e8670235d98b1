// From the bytes of a datagram to what the wheel and the status box get.
//
// Each input goes to the program's receiver as one real datagram on the
// loopback (0 to 65,507 bytes), then one update cycle runs; the wheel's driver
// answers with words taken from the same input, so one input exercises both
// what the simulator sends and what the driver says. The program's own
// formatting functions also get the input's bytes directly. Every datagram
// must be either used as the receiver's rules say (its bytes laid over the
// 512-byte buffer, the speed at bytes 16 to 19 published, substituted and
// shown) or reported by its message. Anything else aborts with what was seen.
#include "app/processState.h"
#include "status/describeResult.h"
#include "status/statusLine.h"
#include "app/updateThread.h"
#include "support/cycleOracle.h"
#include "support/udpPeer.h"
#include "telemetry/telemetryReceiver.h"
#include "testworld/testWorld.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <chrono>
#include <thread>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

using namespace oracle;

namespace {

const uint16_t PORT = 30000;
const size_t LARGEST_DATAGRAM = 65507;  // the most a UDP datagram over IPv4 carries

[[noreturn]] void finding(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    fprintf(stderr, "datagram fuzz: ");
    vfprintf(stderr, format, arguments);
    fprintf(stderr, "\n");
    va_end(arguments);
    abort();
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c >= 0x20 && c < 0x7F ? (char)c : '?';
    return out;
}

// The driver's answers for one input: words from its first 32 bytes (zeros
// where it is shorter): Poll, GetDeviceState, Escape, the X axis, and four
// that successive Acquire calls take in turn.
struct Words {
    uint32_t poll = 0, read = 0, escape = 0, xAxis = 0;
    uint32_t acquire[4] = {};
};

Words wordsOf(const uint8_t* data, size_t size)
{
    uint32_t raw[8] = {};
    memcpy(raw, data, std::min(size, sizeof(raw)));
    Words words;
    words.poll = raw[0];
    words.read = raw[1];
    words.escape = raw[2];
    words.xAxis = raw[3];
    memcpy(words.acquire, raw + 4, sizeof(words.acquire));
    return words;
}

// The scripted wheel's answers. The update thread calls it during a cycle;
// the fuzzer's thread sets the words and reads what was seen only while the
// update thread is parked in Sleep, which the test world's lock orders.
struct Wheel {
    Words words;
    CycleSeen seen;

    HRESULT answer(standin::ControllerCall& call)
    {
        const std::string method = call.method;
        if (method == "Poll") {
            seen.polls++;
            return seen.poll = (HRESULT)words.poll;
        }
        if (method == "Acquire") {
            HRESULT result = (HRESULT)words.acquire[seen.acquires.size() % 4];
            seen.acquires.push_back(result);
            return result;
        }
        if (method == "GetDeviceState") {
            seen.reads++;
            call.xAxis = seen.xAxisGiven = (LONG)words.xAxis;
            return seen.read = (HRESULT)words.read;
        }
        if (method == "Escape") {
            seen.escapes++;
            const unsigned char* in = (const unsigned char*)call.in;
            seen.record.assign(in, in + call.inSize);
            return seen.escape = (HRESULT)words.escape;
        }
        return 0;  // opening the wheel
    }
};

// The program as it runs across inputs, restarted after an input that ends
// its receiver.
struct Program {
    std::unique_ptr<standin::TestWorld> world;
    std::shared_ptr<Wheel> wheel;
    unsigned char buffer[OUTGAUGE_BUFFER_SIZE] = {};  // the receiver's buffer, as its rules make it
    LONG xAxis = 0;
    size_t cycles = 0;
};

Program program;
std::unique_ptr<DatagramSender> sender;

void stopProgram()
{
    program.world.reset();
    process = ProcessState{};
}

void checkCycle(const char* after)
{
    const CycleSeen& seen = program.wheel->seen;
    float sent = sentFor(floatAt(program.buffer + OUTGAUGE_RPM_OFFSET));
    program.xAxis = seen.xAxisAfter(program.xAxis);
    std::wstring expected = expectedLine(seen, program.xAxis, sent);
    std::wstring shown = program.world->window(process.statusBox).text;
    if (shown != expected)
        finding("after %s the status line is\n  \"%s\"\nnot\n  \"%s\"", after, narrow(shown).c_str(),
                narrow(expected).c_str());
    if (!callsAndRecordRight(seen, sent))
        finding("after %s the cycle made %d polls, %d reads, %zu acquisitions, %d sends (record of %zu bytes)", after,
                seen.polls, seen.reads, seen.acquires.size(), seen.escapes, seen.record.size());
}

void runCycle(const Words& words, const char* after)
{
    program.wheel->words = words;
    program.wheel->seen.clear();
    if (!program.world->runUntilSleep(++program.cycles))
        finding("after %s the update cycle never finished", after);
    checkCycle(after);
}

// Another program's tests may hold the port for a while: wait for it.
void waitForThePort()
{
    for (int tries = 0; !udpPortIsFree(PORT); ++tries) {
        if (tries == 240)
            finding("127.0.0.1:30000 stayed taken for two minutes");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

bool tryToStart()
{
    stopProgram();
    program.world.reset(new standin::TestWorld());
    program.world->recordCalls(false);
    program.world->keepLastTexts(1);
    program.wheel = std::make_shared<Wheel>();
    standin::ScriptedController wheel;
    wheel.productWord = 0xC29B046D;
    std::shared_ptr<Wheel> answers = program.wheel;
    wheel.answer = [answers](standin::ControllerCall& call) { return answers->answer(call); };
    program.world->attach(wheel);
    program.world->start(WinMain, SW_SHOWNORMAL);
    if (!program.world->waitForSleeps(1) || !program.world->waitForReceives(1))
        finding("the program did not start");
    if (process.receiveSocket == INVALID_SOCKET)
        return false;
    if (!program.world->messageBoxes().empty())
        finding("the program reported a problem at its start");
    memset(program.buffer, 0, sizeof(program.buffer));
    program.cycles = 1;
    program.xAxis = program.wheel->seen.xAxisAfter(0);
    checkCycle("the start");
    return true;
}

void startProgram()
{
    for (int tries = 0; !tryToStart(); ++tries) {
        // Someone else took the port between two runs of the program.
        if (tries == 10)
            finding("the receiver could not bind 127.0.0.1:30000, though the port looked free");
        stopProgram();
        waitForThePort();
    }
}

// The formatting functions of the cycle, fed the input's bytes directly:
// every text whole, within its buffer, and as the format says.
void checkFormatting(const uint8_t* data, size_t size)
{
    static const WCHAR* const labels[] = {L"Poll error", L"Acq error", L"Send RPM error"};
    for (size_t offset = 0; offset < 64; offset += 4) {
        unsigned char bytes[8] = {};
        if (offset < size)
            memcpy(bytes, data + offset, std::min<size_t>(8, size - offset));
        float published = floatAt(bytes);
        uint32_t word = wordAt(bytes + 4);

        float sent = revLightValue(published);
        if (!sameBits(sent, sentFor(published)))
            finding("revLightValue changed %a into %a", (double)published, (double)sent);
        SpeedText speed = formatSpeed(sent);
        if (!memchr(speed.text, 0, sizeof(speed.text)) || percentG(sent) != std::wstring(speed.text, speed.text + strlen(speed.text)))
            finding("the speed text of %a is cut short or wrong", (double)sent);

        ResultText texts[3];
        for (int i = 0; i < 3; ++i) {
            HRESULT code = (HRESULT)(i == 0 ? word : i == 1 ? wordAt(bytes) : ~word);
            texts[i] = describeResult(code, labels[i]);
            if (std::wstring(texts[i].text) != std::wstring(labels[i]) + L": " + codeText(code))
                finding("describeResult(%08X) gave \"%s\"", (unsigned)code, narrow(texts[i].text).c_str());
        }
        StatusLine line = formatStatusLine(texts[0], texts[1], texts[2], (LONG)word, (DWORD)wordAt(bytes), speed);
        std::wstring expected = std::wstring(texts[0].text) + L" " + texts[1].text + L" " + texts[2].text +
                                L" X-axis: " + std::to_wstring((int)word) + L" Acqs: " +
                                std::to_wstring((int)wordAt(bytes)) + L" RPM: " + percentG(sent);
        if (std::wstring(line.text) != expected)
            finding("the status line is \"%s\", not \"%s\"", narrow(line.text).c_str(), narrow(expected).c_str());
    }
}

void shutDown()
{
    stopProgram();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    waitForThePort();
    sender.reset(new DatagramSender(PORT));
    startProgram();
    // After the layer's own state exists, so that the simulated process ends
    // before that state is torn down at exit.
    atexit(shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size = std::min(size, LARGEST_DATAGRAM);
    checkFormatting(data, size);

    if (!program.world)
        startProgram();
    Words words = wordsOf(data, size);
    size_t receivesBefore = program.world->receives();
    if (!sender->send(data, size))
        finding("a datagram of %zu bytes could not be sent", size);

    if (size == 0 || size > (size_t)OUTGAUGE_BUFFER_SIZE) {
        // Not used, so it must be reported; the receiver then ends and the
        // wheel keeps the last speed published.
        const wchar_t* message = size == 0 ? L"Lost connection with LFS" : L"Error when receiving OutGauge packets";
        if (!program.world->waitForMessageBoxes(1) || !program.world->waitForThreadEnd(1))
            finding("a datagram of %zu bytes was neither used nor reported", size);
        std::vector<standin::MessageBoxRecord> boxes = program.world->messageBoxes();
        if (boxes.size() != 1 || boxes[0].text != message || boxes[0].caption != L"OutGauge Error")
            finding("a datagram of %zu bytes was reported as \"%s\"", size, narrow(boxes[0].text).c_str());
        runCycle(words, "a datagram the receiver reported");
        stopProgram();
        return 0;
    }

    if (!program.world->waitForReceives(receivesBefore + 1))
        finding("the receiver did not come back after a datagram of %zu bytes", size);
    memcpy(program.buffer, data, size);
    runCycle(words, "a datagram");
    if (!program.world->messageBoxes().empty())
        finding("a datagram of %zu bytes was used and still reported", size);
    return 0;
}

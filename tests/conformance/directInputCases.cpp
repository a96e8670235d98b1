// DirectInput's device rules that the update cycle's count and its poll step
// rest on: an acquired device answers a further Acquire with DI_NOEFFECT
// (S_FALSE), reading needs the device acquired, an acquired device refuses a
// new data format or cooperative level, unacquiring an unacquired device has
// no effect, and Release gives the references left. Each case runs on every
// kind of device the tester offers (on Windows the system keyboard and mouse,
// on the stand-in its scripted controller), on a top-level window of the case.
#include "fixtures.h"
#include "harness.h"
#include "tester.h"

#include <cstdint>
#include <vector>

using namespace conformance;

namespace {

// Result codes compared as the 32 bits they are in every build.
unsigned long long hex(HRESULT result)
{
    return (uint32_t)result;
}

// One DirectInput object and one device of the given kind, with its data
// format (unless told not to) and cooperative level set; released at the end
// of the scope.
class OpenDevice {
public:
    OpenDevice(size_t kind, HWND window, Location where, bool withFormat = true)
    {
        HRESULT result = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                            (void**)&directInput, nullptr);
        if (!expectEqualHex(hex(DI_OK), hex(result), where, "DirectInput8Create"))
            return;
        std::string problem = tester::directInputProblem();
        if (!check(problem.empty(), where, "%s", problem.c_str()))
            return;
        if (!check(tester::createTestDevice(directInput, kind, test, problem), where, "%s", problem.c_str()))
            return;
        ready = (!withFormat || expectEqualHex(hex(DI_OK), hex(test.device->SetDataFormat(test.format)), where,
                                               "SetDataFormat on a new device")) &&
                expectEqualHex(hex(DI_OK), hex(test.device->SetCooperativeLevel(window, test.cooperation)),
                               where, "SetCooperativeLevel on a new device");
    }
    ~OpenDevice()
    {
        if (test.device)
            test.device->Release();
        if (directInput)
            directInput->Release();
    }
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;

    IDirectInputDevice8W* operator->() const { return test.device; }
    IDirectInput8W* directInput = nullptr;
    tester::TestDevice test;
    bool ready = false;
};

// Every kind of device, each under its own row, on a window made as the program makes its own.
template <typename Body>
void onEveryDevice(Body body)
{
    MainWindow main;
    if (!check(main.handle != nullptr, HERE, "CreateWindowExW failed"))
        return;
    for (size_t kind = 0; kind < tester::testDeviceKinds(); ++kind) {
        OpenDevice device(kind, main.handle, HERE);
        Row row(kind, device.test.name);
        if (device.ready)
            body(device);
    }
}

}  // namespace

// The count of "Acqs: 11": once acquired, every further Acquire answers
// DI_NOEFFECT, which is S_FALSE (1), a success that is not DI_OK.
CONFORMANCE_CASE(directInput, acquireOnAnAcquiredDeviceAnswersNoEffect)
{
    expectEqualHex(hex(1), hex(DI_NOEFFECT), HERE, "DI_NOEFFECT");
    expectEqualHex(hex(1), hex(S_FALSE), HERE, "S_FALSE");
    onEveryDevice([](OpenDevice& device) {
        expectEqualHex(hex(DI_OK), hex(device->Acquire()), HERE, "the first Acquire");
        expectEqualHex(hex(DI_NOEFFECT), hex(device->Acquire()), HERE, "Acquire on the acquired device");
        expectEqualHex(hex(DI_NOEFFECT), hex(device->Acquire()), HERE, "Acquire once more");
        expectEqualHex(hex(DI_OK), hex(device->Unacquire()), HERE, "Unacquire");
        expectEqualHex(hex(DI_OK), hex(device->Acquire()), HERE, "Acquire after Unacquire");
    });
}

// The first cycle's poll fails as not acquired and its recovery acquires the
// wheel. Poll on an acquired device depends on the kind: a polled device (a
// game controller such as the wheel) answers DI_OK; for one that needs no
// polling (the keyboard and mouse) the answer differs between Windows and
// Wine, but it is a success either way, which is all the program tests.
CONFORMANCE_CASE(directInput, pollAndStateReadNeedAnAcquiredDevice)
{
    onEveryDevice([](OpenDevice& device) {
        std::vector<unsigned char> state(device.test.stateSize);
        expectEqualHex(hex(DIERR_NOTACQUIRED), hex(device->Poll()), HERE, "Poll before Acquire");
        expectEqualHex(hex(DIERR_NOTACQUIRED), hex(device->GetDeviceState(device.test.stateSize, state.data())), HERE,
                       "GetDeviceState before Acquire");
        if (!expectEqualHex(hex(DI_OK), hex(device->Acquire()), HERE, "Acquire"))
            return;
        HRESULT polled = device->Poll();
        if (device.test.needsPolling) {
            expectEqualHex(hex(DI_OK), hex(polled), HERE, "Poll on the acquired polled device");
        } else {
            check(SUCCEEDED(polled), HERE, "Poll on the acquired %s failed: 0x%llX", device.test.name, hex(polled));
            note("Poll on the acquired %s answered 0x%llX", device.test.name, hex(polled));
            knownDifference("Wine and Windows' documentation",
                            "Poll on an acquired device that needs no polling: Windows documents DI_NOEFFECT (1), "
                            "Wine answers DI_OK (0)");
        }
        expectEqualHex(hex(DI_OK), hex(device->GetDeviceState(device.test.stateSize, state.data())), HERE,
                       "GetDeviceState on the acquired device");
        device->Unacquire();
        expectEqualHex(hex(DIERR_NOTACQUIRED), hex(device->Poll()), HERE, "Poll after Unacquire");
        expectEqualHex(hex(DIERR_NOTACQUIRED), hex(device->GetDeviceState(device.test.stateSize, state.data())), HERE,
                       "GetDeviceState after Unacquire");
    });
}

// The program sets its data format and cooperative level before it first
// acquires; once acquired, a device refuses both until it is unacquired.
CONFORMANCE_CASE(directInput, settingsAreRefusedWhileAcquired)
{
    MainWindow main;
    if (!check(main.handle != nullptr, HERE, "CreateWindowExW failed"))
        return;
    for (size_t kind = 0; kind < tester::testDeviceKinds(); ++kind) {
        OpenDevice device(kind, main.handle, HERE);
        Row row(kind, device.test.name);
        if (!device.ready || !expectEqualHex(hex(DI_OK), hex(device->Acquire()), HERE, "Acquire"))
            continue;
        expectEqualHex(hex(DIERR_ACQUIRED), hex(device->SetDataFormat(device.test.format)), HERE,
                       "SetDataFormat on the acquired device");
        expectEqualHex(hex(DIERR_ACQUIRED), hex(device->SetCooperativeLevel(main.handle, device.test.cooperation)), HERE,
                       "SetCooperativeLevel on the acquired device");
        expectEqualHex(hex(DI_NOEFFECT), hex(device->Acquire()), HERE, "Acquire: still acquired after the refusals");
        device->Unacquire();
        expectEqualHex(hex(DI_OK), hex(device->SetDataFormat(device.test.format)), HERE, "SetDataFormat after Unacquire");
    }
}

// The program sets the data format before the first Acquire; a device
// without one has nothing to deliver and refuses to be acquired.
CONFORMANCE_CASE(directInput, acquireNeedsADataFormat)
{
    MainWindow main;
    if (!check(main.handle != nullptr, HERE, "CreateWindowExW failed"))
        return;
    for (size_t kind = 0; kind < tester::testDeviceKinds(); ++kind) {
        OpenDevice device(kind, main.handle, HERE, false);
        Row row(kind, device.test.name);
        if (!device.ready)
            continue;
        expectEqualHex(hex(DIERR_INVALIDPARAM), hex(device->Acquire()), HERE, "Acquire without a data format");
        expectEqualHex(hex(DIERR_NOTACQUIRED), hex(device->Poll()), HERE, "Poll after the refused Acquire");
        expectEqualHex(hex(DI_OK), hex(device->SetDataFormat(device.test.format)), HERE, "SetDataFormat");
        expectEqualHex(hex(DI_OK), hex(device->Acquire()), HERE, "Acquire with the data format set");
        device->Unacquire();
    }
}

// The shutdown unacquires without looking at the result; a device that is
// not acquired answers DI_NOEFFECT, never a failure.
CONFORMANCE_CASE(directInput, unacquireOnAnUnacquiredDeviceAnswersNoEffect)
{
    onEveryDevice([](OpenDevice& device) {
        expectEqualHex(hex(DI_NOEFFECT), hex(device->Unacquire()), HERE, "Unacquire on a device never acquired");
        expectEqualHex(hex(DI_OK), hex(device->Acquire()), HERE, "Acquire");
        expectEqualHex(hex(DI_OK), hex(device->Unacquire()), HERE, "Unacquire on the acquired device");
        expectEqualHex(hex(DI_NOEFFECT), hex(device->Unacquire()), HERE, "Unacquire once more");
    });
}

// The enumeration releases the device object of every controller that is not
// the wheel: CreateDevice gives one reference, and Release answers the count
// left, 0 for the last.
CONFORMANCE_CASE(directInput, releaseAnswersTheReferencesLeft)
{
    onEveryDevice([](OpenDevice& device) {
        expectEqual(2, (long long)device->AddRef(), HERE, "AddRef on a new device");
        expectEqual(1, (long long)device->Release(), HERE, "Release of the added reference");
        expectEqual(0, (long long)device->Release(), HERE, "Release of CreateDevice's reference");
        device.test.device = nullptr;  // released: the scope must not release it again
    });
}

// The demo's simulated G27: the lights it shows for a speed, how it answers
// DirectInput, and the program running against it.
#include "demo/simulatedWheel.h"
#include "support/programFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

using standin::RevLightRequest;
using standin::SimulatedWheel;
using linuxprogram::litRevLights;

namespace {

// Tests a simulated wheel at three levels: how many rev lights a speed lights, how its opened
// device answers acquire, poll, state reads and the rev-light escape, and how the program behaves
// when stepped cycle by cycle against it. RecordingDisplay stands in for the screen and keeps
// every rev-light request the wheel passes on, so tests can count escapes and read the lit count
// of each. openWheel opens the first attached controller, and record builds the 20-byte escape
// record, both shared by several tests.
class RecordingDisplay final : public standin::RevLightDisplay {
public:
    void showRevLights(const RevLightRequest& request) override
    {
        // Locked because in the program test the program's threads show lights while the test
        // thread reads shown().
        std::lock_guard<std::mutex> held(lock_);
        shown_.push_back(request);
    }
    std::vector<RevLightRequest> shown()
    {
        std::lock_guard<std::mutex> held(lock_);
        // Returns a copy, so each shown() call is a separate snapshot of what was shown up to that
        // moment.
        return shown_;
    }

private:
    std::mutex lock_;
    std::vector<RevLightRequest> shown_;
};

std::unique_ptr<standin::ControllerDevice> openWheel(SimulatedWheel& wheel)
{
    std::unique_ptr<standin::ControllerDevice> device;
    // EXPECT rather than ASSERT, because a helper returning a value cannot use ASSERT; a failed
    // open still gets reported.
    EXPECT_EQ(DI_OK, wheel.open(wheel.attached().at(0), device));
    return device;
}

std::vector<unsigned char> record(uint32_t size, uint32_t version, float rpm, float first, float red)
{
    // Five four-byte fields in host byte order: size, version, current rpm, first-light rpm,
    // red-line rpm. Size and version are written as given, so tests can build records the wheel
    // must refuse.
    std::vector<unsigned char> bytes(20);
    memcpy(&bytes[0], &size, 4);
    memcpy(&bytes[4], &version, 4);
    memcpy(&bytes[8], &rpm, 4);
    memcpy(&bytes[12], &first, 4);
    memcpy(&bytes[16], &red, 4);
    return bytes;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

}  // namespace

TEST(SimulatedWheelLights, NoneBelowTheFirstLightAllFiveFromTheRedLineAQuarterOfTheWayEachBetween)
{
    // With 4000 and 7500 each step is (7500 - 4000) / 4 = 875 rpm, so lights two to four start at
    // 4875, 5750 and 6625. The float just below 7500 still gives 4, and NaN gives 0.
    const struct {
        float rpm;
        int lit;
    } cases[] = {
        {-INF, 0}, {0.0f, 0}, {3999.99f, 0},
        {4000.0f, 1}, {4000.01f, 1}, {4874.99f, 1},
        {4875.0f, 2}, {5000.0f, 2}, {5749.99f, 2},
        {5750.0f, 3}, {6624.99f, 3},
        {6625.0f, 4}, {7499.99f, 4}, {std::nextafter(7500.0f, 0.0f), 4},
        {7500.0f, 5}, {7500.01f, 5}, {20000.0f, 5}, {INF, 5},
        {NaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lit, litRevLights(c.rpm, 4000.0f, 7500.0f)) << "at " << c.rpm << " rpm";

    // Other thresholds move the steps with them; broken ones light nothing rather than something made up.
    EXPECT_EQ(0, litRevLights(1999.0f, 2000.0f, 6000.0f));
    // With 2000 and 6000 each step is 1000 rpm; 4000 is two steps past the first light, so 1 + 2 =
    // 3.
    EXPECT_EQ(3, litRevLights(4000.0f, 2000.0f, 6000.0f));
    EXPECT_EQ(5, litRevLights(6000.0f, 2000.0f, 6000.0f));
    EXPECT_EQ(0, litRevLights(5000.0f, NaN, 7500.0f));
    EXPECT_EQ(0, litRevLights(5000.0f, 4000.0f, NaN));
}

TEST(SimulatedWheel, IsAttachedAsAG27TheProgramAccepts)
{
    SimulatedWheel wheel(nullptr);
    std::vector<standin::AttachedController> attached = wheel.attached();
    ASSERT_EQ(1u, attached.size());
    // The first field of the product GUID must be this value for the program to accept the
    // controller as a G27.
    EXPECT_EQ(0xC29B046Du, attached[0].product.Data1);
}

TEST(SimulatedWheel, AnswersPollAndStateReadsOnlyOnceAcquiredAndSaysWhenItAlreadyIs)
{
    SimulatedWheel wheel(nullptr);
    auto device = openWheel(wheel);
    DIJOYSTATE2 state = {};
    state.lX = -5;
    EXPECT_EQ(DI_OK, device->setDataFormat(c_dfDIJoystick2));
    // The data format must be set before acquire succeeds; the next test shows the refusal without
    // it.
    EXPECT_EQ(DI_OK, device->setCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND));

    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->readState(state));
    EXPECT_EQ(-5, state.lX) << "a failed read leaves the state alone";

    EXPECT_EQ(DI_OK, device->acquire());
    // Acquiring again is not an error: it answers S_FALSE for as long as the device stays
    // acquired.
    EXPECT_EQ(S_FALSE, device->acquire());
    EXPECT_EQ(S_FALSE, device->acquire());
    EXPECT_EQ(DI_OK, device->poll());
    EXPECT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(SimulatedWheel::CENTRED_X, state.lX);
    EXPECT_EQ(DIERR_ACQUIRED, device->setDataFormat(c_dfDIJoystick2)) << "no format change while acquired";

    EXPECT_EQ(DI_OK, device->unacquire());
    // A second Unacquire answers DI_NOEFFECT rather than failing.
    EXPECT_EQ(DI_NOEFFECT, device->unacquire());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->readState(state));
    EXPECT_EQ(DI_OK, device->acquire()) << "acquired afresh after Unacquire";
}

TEST(SimulatedWheel, WillNotBeAcquiredBeforeItsDataFormatIsSet)
{
    SimulatedWheel wheel(nullptr);
    auto device = openWheel(wheel);
    // Without a data format, Acquire answers DIERR_INVALIDPARAM and the device stays unacquired,
    // so Poll still fails.
    EXPECT_EQ(DIERR_INVALIDPARAM, device->acquire());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
}

TEST(SimulatedWheel, LightsFromTheRevLightRecordAndRefusesAnythingElse)
{
    RecordingDisplay display;
    SimulatedWheel wheel(&display);
    auto device = openWheel(wheel);

    std::vector<unsigned char> good = record(20, 1, 6700.0f, 4000.0f, 7500.0f);
    EXPECT_EQ(DI_OK, device->escape(0, good.data(), 20, nullptr, 0)) << "the lights need no acquisition";
    ASSERT_EQ(1u, display.shown().size());
    EXPECT_EQ(6700.0f, display.shown()[0].currentRpm);
    EXPECT_EQ(4000.0f, display.shown()[0].firstLightRpm);
    EXPECT_EQ(7500.0f, display.shown()[0].redLineRpm);
    // 6700 is at or past 6625 and below 7500, so four lights.
    EXPECT_EQ(4, display.shown()[0].lit);

    const struct {
        const char* what;
        DWORD command;
        std::vector<unsigned char> bytes;
        DWORD size;
        HRESULT expected;
    } refused[] = {
        {"another command", 1, good, 20, DIERR_UNSUPPORTED},
        {"a short buffer", 0, good, 16, DIERR_INVALIDPARAM},
        {"no buffer", 0, {}, 0, DIERR_INVALIDPARAM},
        {"a wrong record size", 0, record(24, 1, 6700.0f, 4000.0f, 7500.0f), 20, DIERR_INVALIDPARAM},
        {"another version", 0, record(20, 2, 6700.0f, 4000.0f, 7500.0f), 20, DIERR_INVALIDPARAM},
    };
    // Each row breaks exactly one rule: escape command 0 with at least 20 bytes, a size field of
    // 20 and version 1.
    for (const auto& c : refused) {
        EXPECT_EQ(c.expected, device->escape(c.command, c.bytes.empty() ? nullptr : c.bytes.data(), c.size,
                                             nullptr, 0))
            << c.what;
    }
    EXPECT_EQ(1u, display.shown().size()) << "a refused escape lights nothing";
}

// The program itself, stepped cycle by cycle against the simulated wheel.
typedef ProgramTest ProgramOnSimulatedWheel;

TEST_F(ProgramOnSimulatedWheel, RunsAsOnAG27TheLightsFollowingThePublishedSpeed)
{
    RecordingDisplay display;
    SimulatedWheel wheel(&display);
    standin::setControllerBackend(&wheel);

    runCycles(1);
    // Opened unacquired: the first poll fails, its recovery acquires, and
    // every further Acquire says "already acquired".
    ASSERT_FALSE(calls("Poll").empty());
    EXPECT_EQ(DIERR_NOTACQUIRED, calls("Poll")[0].result);
    std::vector<HRESULT> acquires;
    for (const auto& call : calls("Acquire"))
        acquires.push_back(call.result);
    // Eleven Acquire calls in the first cycle: DI_OK from the recovery after the failed poll, then
    // S_FALSE for the ten that follow, matching "Acqs: 11".
    EXPECT_EQ(std::vector<HRESULT>({DI_OK, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE,
                                    S_FALSE, S_FALSE, S_FALSE}),
              acquires);
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 32767 Acqs: 11 RPM: 5000", statusText());
    ASSERT_EQ(1u, display.shown().size());
    // 5000 lies between 4875 and 5750, so two lights.
    EXPECT_EQ(2, display.shown().back().lit) << "the 5000 rpm fallback";

    const struct {
        float published;
        int lit;
        const wchar_t* speed;
    } speeds[] = {{3999.5f, 0, L"RPM: 3999.5"}, {6625.0f, 4, L"RPM: 6625"}, {7500.0f, 5, L"RPM: 7500"}};
    for (const auto& s : speeds) {
        publish(s.published);
        nextCycle();
        EXPECT_EQ(s.lit, display.shown().back().lit) << s.published;
        std::wstring line = statusText();
        EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 32767 Acqs: 11 " + std::wstring(s.speed),
                  line);
    }
    // One escape from the first cycle plus one for each of the three published speeds.
    EXPECT_EQ(4u, display.shown().size()) << "one escape a cycle";

    EXPECT_EQ(0, closeAndExit());
    ASSERT_FALSE(calls("Unacquire").empty());
    // The last Unacquire answers DI_OK only if the device was still acquired when the program shut
    // down.
    EXPECT_EQ(DI_OK, calls("Unacquire").back().result) << "the wheel was still acquired at shutdown";
    world.reset();  // ends the program's threads before the wheel they use goes
}

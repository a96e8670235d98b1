// Start-up in order: a step that fails leaves no trace of the steps after it.
// A fatal failure shows its one box and ends the program before the receiver
// is set up, so a user with no wheel and another program on the port sees
// only the wheel's box; a failing receiver step ends the receiver's set-up
// there and the program runs on.
#include "support/programFixture.h"
#include "support/udpPeer.h"

using standin::MessageBoxRecord;
using standin::ScriptedController;

namespace {

// The UDP port the receiver binds. Each case checks that it is free, and UdpPortHolder occupies it
// to make the bind fail.
const uint16_t PORT = 30000;

// One injected failure per field, or S_OK / true for none. Caption is the expected box caption,
// and directInputCalls lists the DirectInput methods expected in order.
struct FatalStep {
    const char* name;
    bool failRegistration;
    const wchar_t* failingClass;
    HRESULT directInput8Create;
    HRESULT enumDevices;
    bool wheelAttached;
    HRESULT setDataFormat;
    HRESULT setCooperativeLevel;
    const wchar_t* caption;
    std::vector<std::string> directInputCalls;  // all of them, the failing one last
};

// The expected call sequences, each ending at the step that fails.
const std::vector<std::string> throughEnumeration = {"DirectInput8Create", "EnumDevices"};
const std::vector<std::string> throughDataFormat = {"DirectInput8Create", "EnumDevices", "CreateDevice",
                                                    "SetDataFormat"};
const std::vector<std::string> throughCooperativeLevel = {"DirectInput8Create", "EnumDevices", "CreateDevice",
                                                          "SetDataFormat", "SetCooperativeLevel"};

// The first two steps fail before DirectInput is created, so no calls are expected. "no wheel"
// enumerates successfully but finds nothing and stops after EnumDevices, just like a failed
// enumeration.
const FatalStep fatalSteps[] = {
    {"class registration", true, L"", S_OK, S_OK, true, S_OK, S_OK, L"Error", {}},
    {"main window", false, L"TACHGLOW", S_OK, S_OK, true, S_OK, S_OK, L"Error", {}},
    {"DirectInput creation", false, L"", (HRESULT)0x8007047E, S_OK, true, S_OK, S_OK, L"DirectInput error",
     {"DirectInput8Create"}},
    {"enumeration", false, L"", S_OK, E_FAIL, true, S_OK, S_OK, L"DirectInput error", throughEnumeration},
    {"no wheel", false, L"", S_OK, S_OK, false, S_OK, S_OK, L"G27 not found", throughEnumeration},
    {"data format", false, L"", S_OK, S_OK, true, E_INVALIDARG, S_OK, L"DirectInput error", throughDataFormat},
    {"cooperative level", false, L"", S_OK, S_OK, true, S_OK, E_ACCESSDENIED, L"DirectInput error",
     throughCooperativeLevel},
};

// True when the stand-in's Winsock is not started: nobody called WSAStartup,
// or every start-up was released again.
bool winsockReleased()
{
    // Socket creation fails with WSANOTINITIALISED only while Winsock is not started. A socket
    // that opens proves Winsock is started, and it is closed again at once.
    SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe != INVALID_SOCKET) {
        closesocket(probe);
        return false;
    }
    return WSAGetLastError() == WSANOTINITIALISED;
}

}  // namespace

TEST_F(ProgramTest, AFatalStartupStepShowsItsOneBoxAndNothingAfterItHappens)
{
    for (const FatalStep& step : fatalSteps) {
        // Each fatal step runs with the port held and free. The outcome must not differ, since the
        // receiver's set-up is never reached.
        for (bool portHeld : {true, false}) {
            SCOPED_TRACE(std::string(step.name) + (portHeld ? ", port held" : ", port free"));
            freshProcess();
            // A port already held by something else would make the port-free case meaningless and
            // the final check fail.
            ASSERT_TRUE(udpPortIsFree(PORT)) << "UDP port 127.0.0.1:30000 is held by another program";
            std::unique_ptr<UdpPortHolder> other;
            if (portHeld) {
                other.reset(new UdpPortHolder(PORT));
                ASSERT_TRUE(other->holding());
            }
            world->failures().registerClass = step.failRegistration;
            world->failures().createWindowOfClass = step.failingClass;
            world->failures().directInput8Create = step.directInput8Create;
            world->failures().enumDevices = step.enumDevices;
            // The wheel is attached only for steps that need one. It answers SetDataFormat and
            // SetCooperativeLevel with the step's results.
            if (step.wheelAttached) {
                ScriptedController wheel;
                wheel.setDataFormat = {step.setDataFormat};
                wheel.setCooperativeLevel = {step.setCooperativeLevel};
                attachWheel(wheel);
            }

            startProgram();
            EXPECT_EQ(E_FAIL, exitCode());

            std::vector<MessageBoxRecord> boxes = world->messageBoxes();
            EXPECT_EQ(1u, boxes.size()) << "only the failing step's box";
            if (!boxes.empty()) {
                EXPECT_EQ(step.caption, boxes[0].caption);
            }
            // Equal lists mean the failing call was the last one and nothing came after it.
            EXPECT_EQ(step.directInputCalls, methods()) << "no DirectInput call after the failing one";
            EXPECT_TRUE(world->threads().empty());
            // Null locks and an invalid socket show that neither the update thread's state nor the
            // receiver's was set up.
            EXPECT_EQ(nullptr, process.updateRun.lock);
            EXPECT_EQ(nullptr, process.rpmLock);
            EXPECT_EQ(nullptr, process.receiverRun.lock);
            EXPECT_EQ(INVALID_SOCKET, process.receiveSocket);
            EXPECT_TRUE(winsockReleased()) << "the receiver's set-up began";
            // The other holder lets go first, so a port still in use could only be held by the
            // program.
            other.reset();
            EXPECT_TRUE(udpPortIsFree(PORT)) << "the program holds the port";
        }
    }
}

namespace {

// Winsock and socket error codes to inject, with 0 for none. portHeld makes the bind fail by
// occupying the port, and text is the first box expected.
struct ReceiverStep {
    const char* name;
    int wsaStartup;
    int socket;
    bool portHeld;
    const wchar_t* text;
};

// Each step fails one stage later than the one before: start-up, then socket, then bind.
const ReceiverStep receiverSteps[] = {
    {"Winsock start-up", WSASYSNOTREADY, 0, false, L"Could not initialize WinSock"},
    {"socket", 0, WSAEMFILE, false, L"Could not create socket"},
    {"bind", 0, 0, true, L"Could not bind socket"},
};

}  // namespace

TEST_F(ProgramTest, AFailingReceiverStepEndsTheReceiversSetUpThereAndTheProgramRunsOn)
{
    for (const ReceiverStep& step : receiverSteps) {
        SCOPED_TRACE(step.name);
        freshProcess();
        ASSERT_TRUE(udpPortIsFree(PORT)) << "UDP port 127.0.0.1:30000 is held by another program";
        std::unique_ptr<UdpPortHolder> other;
        if (step.portHeld)
            other.reset(new UdpPortHolder(PORT));
        world->failures().wsaStartup = step.wsaStartup;
        world->failures().socket = step.socket;
        attachWheel();

        runCycles(1);
        // Thread 1 is the receiver, started second. Without a socket it ends instead of waiting
        // for packets.
        ASSERT_TRUE(world->waitForThreadEnd(1)) << "the receiver has no socket to wait on";

        std::vector<MessageBoxRecord> boxes = world->messageBoxes();
        // The step's own box comes first, followed by the general receiving-error box.
        ASSERT_EQ(2u, boxes.size());
        EXPECT_EQ(step.text, boxes[0].text);
        EXPECT_EQ(L"Error when receiving OutGauge packets", boxes[1].text);
        EXPECT_EQ(nullptr, process.rpmLock);
        EXPECT_EQ(nullptr, process.receiverRun.lock);
        EXPECT_EQ(INVALID_SOCKET, process.receiveSocket);
        // In the socket and bind cases Winsock had started, so it must have been released again on
        // the way out.
        EXPECT_TRUE(winsockReleased()) << "Winsock was left started";
        other.reset();
        EXPECT_TRUE(udpPortIsFree(PORT)) << "the program holds the port";
        // The update thread runs regardless, and the receiver thread still starts and ends by
        // itself.
        EXPECT_EQ(2u, world->threads().size()) << "both threads start anyway";
        EXPECT_EQ(0, closeAndExit());
    }
}

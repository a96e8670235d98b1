// What a host may plug into the layer to script a program and watch it (the
// test world is one). With none plugged in, each call does its own work only
// and nothing is recorded: this is how the Linux program and the demo run.
// Every hook is called on the thread that made the call, with the platform
// lock held (by `held` where it is passed, which a hook may wait on).
#pragma once

#include "core/records.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

// One DirectInput call as a host records it.
struct DirectInputCall {
    std::string method;
    int controller = -1;  // the backend's number for the controller, -1 for the DirectInput object
    HRESULT result = S_OK;
    DWORD value = 0;      // version, device class, state size or escape command
    DWORD flags = 0;      // enumeration or cooperative flags
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    const void* pointer = nullptr;  // interface id, data format or state buffer
    DWORD escapeSize = 0;
    std::vector<unsigned char> inBuffer;
    const void* outBuffer = nullptr;
    DWORD outSize = 0;
    DWORD thread = 0;
};

// How a host ended a timed wait it held.
enum HostWait {
    HOST_WAIT_SIGNALLED,  // the object was signalled first
    HOST_WAIT_TIMEOUT,    // the host let the time run out
    HOST_WAIT_REAL,       // the host holds nothing: wait for real
};

class PlatformHooks {
public:
    virtual ~PlatformHooks() = default;

    // Results to give in place of a call's own work: false, S_OK or 0 for none.
    virtual bool failRegisterClass() = 0;
    virtual bool failCreateWindow(const std::wstring& className) = 0;
    virtual HRESULT directInput8CreateFailure() = 0;
    virtual HRESULT enumDevicesFailure() = 0;
    virtual int wsaStartupFailure() = 0;
    virtual int socketFailure() = 0;
    // A receive (recvfrom) failure to give in place of the datagram waiting, or 0.
    virtual int receiveFailure() = 0;

    // Sleep on a thread the layer started: returns when the thread may go on.
    virtual void sleep(std::unique_lock<std::mutex>& held, DWORD milliseconds) = 0;
    // A timed wait on an event that is not set, on a thread the layer
    // started; `signalled` tells whether it is set now. A change of the event
    // is announced on the layer's `changed`.
    virtual HostWait timedWait(std::unique_lock<std::mutex>& held, DWORD milliseconds,
                               const std::function<bool()>& signalled) = 0;
    // GetTickCount: true with the host's own time, false for the real clock.
    virtual bool tickCount(DWORD& ticks) = 0;
    // A thread made by CreateThread, before its body runs: returns when it may run.
    virtual void threadStarting(std::unique_lock<std::mutex>& held) = 0;
    // A message box: returns when it is dismissed.
    virtual void messageBox(std::unique_lock<std::mutex>& held, HWND owner, const std::wstring& text,
                            const std::wstring& caption, UINT type) = 0;
    virtual void textSet(HWND window, const std::wstring& text) = 0;
    virtual void receiveEntered() = 0;

    // DirectInput calls: recorded in order; a call that calls back
    // (EnumDevices) is recorded first and given its result afterwards.
    virtual bool recordsDirectInputCalls() = 0;
    virtual size_t recordDirectInputCall(const DirectInputCall& call) = 0;
    virtual void setDirectInputResult(size_t place, HRESULT result) = 0;
};

}  // namespace standin

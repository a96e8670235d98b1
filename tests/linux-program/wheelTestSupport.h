// What the wheel backend's tests share: the rev-light escape record, the
// backend's first controller opened, and device calls a test controls (a
// clock it moves, reads that fail as an unplugged node's do, an axis query
// that is recorded and answered).
#pragma once

#include "linux/deviceCalls.h"
#include "linux/linuxHidControllers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using linuxprogram::LinuxHidControllers;

const char* const WHEEL = "0003:046D:C29B.0007";
const char* const G29 = "0003:046D:C24F.0009";

inline std::vector<unsigned char> revLightRecord(float rpm, float first = 4000.0f, float red = 7500.0f)
{
    std::vector<unsigned char> record(20);
    uint32_t size = 20, version = 1;
    memcpy(&record[0], &size, 4);
    memcpy(&record[4], &version, 4);
    memcpy(&record[8], &rpm, 4);
    memcpy(&record[12], &first, 4);
    memcpy(&record[16], &red, 4);
    return record;
}

inline std::unique_ptr<standin::ControllerDevice> openFirst(LinuxHidControllers& backend)
{
    std::unique_ptr<standin::ControllerDevice> device;
    std::vector<standin::AttachedController> attached = backend.attached();
    if (!attached.empty())
        backend.open(attached.back(), device);
    return device;
}

inline HRESULT escape(standin::ControllerDevice& device, float rpm, float first = 4000.0f, float red = 7500.0f)
{
    std::vector<unsigned char> record = revLightRecord(rpm, first, red);
    return device.escape(0, record.data(), 20, nullptr, 0);
}

// Root may read and write anything, so a permission check runs `check` in a
// child process as the user nobody, the backend telling what it has to say
// into `toldFile`. The exit code is `check`'s (0: every step held; -1 when
// the child did not end normally) and `told` what the backend wrote.
struct AsNobody {
    int exitCode;
    std::string told;
};
inline AsNobody runAsNobody(const std::string& toldFile, const std::function<int(FILE* told)>& check)
{
    fclose(fopen(toldFile.c_str(), "w"));
    chmod(toldFile.c_str(), 0666);
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        FILE* out = fopen(toldFile.c_str(), "w");
        if (!out)
            _exit(101);
        int result = check(out);
        fclose(out);
        _exit(result);
    }
    int status = 0;
    AsNobody outcome = {-1, ""};
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    std::ifstream file(toldFile);
    std::stringstream text;
    text << file.rdbuf();
    outcome.told = text.str();
    return outcome;
}

// Device calls for one case at a time: reset() at its start.
struct TestDeviceCalls {
    static inline long long now = 0;
    static inline bool readsFailWithNoDevice = false;
    static inline std::vector<unsigned long> absRequests;
    static inline bool answerAbs = false;
    static inline input_absinfo absAnswer = {};

    static void reset(bool answer = false, input_absinfo info = {})
    {
        now = 1000000;
        readsFailWithNoDevice = false;
        absRequests.clear();
        answerAbs = answer;
        absAnswer = info;
    }

    static ssize_t read(int fd, void* buffer, size_t size)
    {
        if (readsFailWithNoDevice) {
            errno = ENODEV;
            return -1;
        }
        return ::read(fd, buffer, size);
    }

    // The answer only to the request for ABS_X, as a node answers each axis with its own.
    static int absInfo(int, unsigned long request, input_absinfo* info)
    {
        absRequests.push_back(request);
        if (!answerAbs) {
            errno = ENOTTY;  // what a FIFO answers
            return -1;
        }
        *info = request == EVIOCGABS(ABS_X) ? absAnswer : input_absinfo{};
        return 0;
    }

    static long long monotonicMilliseconds() { return now; }

    static linuxprogram::DeviceCalls calls() { return linuxprogram::DeviceCalls{read, absInfo, monotonicMilliseconds}; }
};

#include "support/programFixture.h"

// The whole program in the test world, with the Linux wheel backend.
class LinuxHidProgramTest : public ProgramTest {
protected:
    void useBackend(LinuxHidControllers& backend) { standin::setControllerBackend(&backend); }
};

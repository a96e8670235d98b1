// The OutGauge sender as a child process of the demo: started once the
// program listens, stopped as Ctrl+C stops it, its output kept for the summary.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace standin {

class SenderProcess {
public:
    SenderProcess() = default;
    SenderProcess(const SenderProcess&) = delete;
    SenderProcess& operator=(const SenderProcess&) = delete;
    ~SenderProcess();

    // Its standard output and error go into a pipe that stop() reads.
    bool start(const std::string& path, const std::vector<std::string>& arguments, std::string& error);
    bool started() const { return pid_ > 0; }

    struct Outcome {
        bool exitedNormally = false;
        int exitCode = -1;
        std::string output;
    };
    // Sends SIGINT (the sender then prints its summary and ends), reads what
    // it wrote and waits for it.
    Outcome stop();

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// The number of datagrams in the sender's closing line ("sent 1500 datagrams
// to 127.0.0.1:30000, ..."); -1 when there is no such line.
long long datagramsSent(const std::string& output);

}  // namespace standin

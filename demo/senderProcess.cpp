/*
 * Runs the sender as a child process whose standard output and error share one pipe. The demo
 * keeps the pipe's read end and the child's pid. stop() sends SIGINT, reads the pipe until end of
 * file, then waits for the child. datagramsSent then picks the count out of that output.
 */
#include "demo/senderProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace standin {

// A sender never stopped by its caller is still signalled and waited for here, so no child is left
// unwaited.
SenderProcess::~SenderProcess()
{
    if (started())
        stop();
}

bool SenderProcess::start(const std::string& path, const std::vector<std::string>& arguments, std::string& error)
{
    int pipeEnds[2];
    // The child keeps only the copies placed at descriptors 1 and 2, since the originals close on
    // exec.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, pipeEnds[1], STDERR_FILENO);
    // The demo blocks SIGINT and SIGTERM to take them in a thread of its own;
    // the sender needs them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int failed = posix_spawn(&pid, path.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    // Once the parent drops its write end, the pipe reaches end of file when the child ends, which
    // the read loop in stop() depends on.
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        error = "cannot start " + path + ": " + strerror(failed);
        return false;
    }
    pid_ = pid;
    output_ = pipeEnds[0];
    return true;
}

SenderProcess::Outcome SenderProcess::stop()
{
    Outcome outcome;
    if (!started())
        return outcome;
    // Still ours until waited for, even if it has ended already.
    kill(pid_, SIGINT);
    char buffer[4096];
    // EINTR retries the read, and any other error ends it with the output read so far.
    for (;;) {
        ssize_t got = read(output_, buffer, sizeof(buffer));
        if (got > 0)
            outcome.output.append(buffer, (size_t)got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(output_);
    output_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    outcome.exitedNormally = WIFEXITED(status);
    // A sender ended by a signal gives exitedNormally false and exitCode -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

long long datagramsSent(const std::string& output)
{
    size_t lineStart = 0;
    while (lineStart < output.size()) {
        size_t lineEnd = output.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = output.size();
        std::string line = output.substr(lineStart, lineEnd - lineStart);
        // The first matching line wins: "sent 1500 datagrams to ..." gives 1500, while "sent x"
        // fails because strtoll reads no digits.
        if (line.compare(0, 5, "sent ") == 0) {
            char* end = nullptr;
            long long count = strtoll(line.c_str() + 5, &end, 10);
            if (end != line.c_str() + 5 && strncmp(end, " datagram", 9) == 0)
                return count;
        }
        lineStart = lineEnd + 1;
    }
    return -1;
}

}  // namespace standin

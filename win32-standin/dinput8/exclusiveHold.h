// DirectInput's exclusive acquisition across processes: while one process
// holds a device exclusively, another's exclusive Acquire is refused. The
// hold is an flock on a file named for the device in the user's runtime
// folder ($XDG_RUNTIME_DIR), so the kernel lets go of it when the process
// ends, however it ends. The holder writes its process id into the file, for
// the one refused to name it.
#pragma once

#include <string>

namespace standin {

class ExclusiveHold {
public:
    enum Outcome {
        TAKEN,     // this process holds the device
        BUSY,      // another process does
        UNGUARDED  // no runtime folder, or no file in it: taken with nothing to keep others off
    };

    ExclusiveHold() = default;
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    ~ExclusiveHold() { letGo(); }

    // `name` names the device, made of letters, digits, '.', '_', '-' and ':' only.
    // On BUSY, `holder` is the holding process's id, 0 when it cannot be read.
    Outcome take(const std::string& name, long& holder);
    bool held() const { return held_; }
    void letGo();

    // The file for `name`, or "" without a runtime folder.
    static std::string filePath(const std::string& name);

private:
    int fd_ = -1;  // kept open while busy, so each try costs one flock
    std::string path_;
    bool held_ = false;
};

}  // namespace standin

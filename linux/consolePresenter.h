// How the Linux program shows itself on a terminal: the status box as one
// line rewritten in place (one line per change when the output is not a
// terminal, with no control sequences), message boxes on standard error,
// dismissed at once. With the demo's simulated wheel, its five rev lights
// stand in front of the status line.
//
// The status line never holds up the thread that sets it: while the output
// cannot take a line (a pipe nobody reads, a terminal stopped with Ctrl+S),
// the line waits for a writer thread, and a newer line takes its place, so
// that the newest is written when the output drains. Nor does standard
// error: the program's notes wait there for a writer thread of their own.
#pragma once

#include "core/platformState.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace linuxprogram {

class ConsolePresenter final : public standin::Presenter {
public:
    // `terminal`: rewrite the line in place. `columns`: the terminal's width,
    // 0 when unknown, asked before each rewrite since the user may resize it.
    ConsolePresenter(FILE* out, FILE* errors, bool terminal, std::function<int()> columns);
    ~ConsolePresenter() override;
    // On standard output and standard error, in place when standard output is a terminal.
    static ConsolePresenter& standard();

    void statusText(HWND window, const std::wstring& text) override;
    void messageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    // The lights the wheel was just told to show. The program lights the
    // wheel right before it writes the cycle's status line, so they are
    // shown with the next status line, which belongs to the same cycle.
    void revLights(int lit);
    // Ends the line being rewritten, so that what is printed next starts a
    // line of its own, and waits for what waits to be written, for as long as
    // the output takes it (not when it has stopped taking anything).
    void finishLine();
    // A note for standard error, written whole, in order, never dropped
    // while few wait.
    void note(const std::string& text) override;
    // A stream whose every line is a note, for code that prints its notes
    // with fprintf.
    FILE* notes();

private:
    struct Output;
    std::shared_ptr<Output> output_;  // shared with the writer threads, which may outlive this
    std::mutex notesLock_;
    std::unique_ptr<std::shared_ptr<Output>> cookie_;
    FILE* notes_ = nullptr;
};

// Makes `presenter` the one through which the layer shows the status box and message boxes.
void usePresenter(standin::Presenter& presenter);
void useConsolePresenter();

}  // namespace linuxprogram

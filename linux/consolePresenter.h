// How the Linux program shows itself on a terminal: the status box as one
// line rewritten in place (one line per change when the output is not a
// terminal, with no control sequences), message boxes on standard error,
// dismissed at once. With the demo's simulated wheel, its five rev lights
// stand in front of the status line.
#pragma once

#include "core/platformState.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace standin {

class ConsolePresenter final : public Presenter {
public:
    // `terminal`: rewrite the line in place. `columns`: the terminal's width,
    // 0 when unknown, asked before each rewrite since the user may resize it.
    ConsolePresenter(FILE* out, FILE* errors, bool terminal, std::function<int()> columns);
    // On standard output and standard error, in place when standard output is a terminal.
    static ConsolePresenter& standard();

    void statusText(HWND window, const std::wstring& text) override;
    void messageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    // The lights the wheel was just told to show. The program lights the
    // wheel right before it writes the cycle's status line, so they are
    // shown with the next status line, which belongs to the same cycle.
    void revLights(int lit);
    // Ends the line being rewritten, so that what is printed next starts a line of its own.
    void finishLine();

private:
    void closeLine();
    std::wstring renderLights(bool colour) const;

    std::mutex lock_;
    FILE* out_;
    FILE* errors_;
    bool terminal_;
    std::function<int()> columns_;
    int lit_ = -1;          // -1: no wheel has shown lights
    std::wstring shown_;    // the line as last written
    int shownRows_ = 0;     // terminal rows it took; 0 when no line is open
};

// Makes `presenter` the one through which the layer shows the status box and message boxes.
void usePresenter(Presenter& presenter);
void useConsolePresenter();

// The program's main window, as the user sees it: its one live top-level
// window, or null before it is made and after it is gone.
HWND programMainWindow();

}  // namespace standin

/*
 * Presents the layer's status text and message boxes on the console; useConsolePresenter installs
 * one static instance under the platform lock. On a terminal the status text rewrites one line in
 * place, otherwise it prints a line per change; a message box first ends any open status line,
 * then writes to standard error.
 */
#include "console/consolePresenter.h"

#include "core/platformState.h"

#include <unistd.h>

#include <cstdio>

namespace standin {

namespace {

class ConsolePresenter final : public Presenter {
public:
    ConsolePresenter() : terminal_(isatty(STDOUT_FILENO) == 1) {}

    void statusText(HWND, const std::wstring& text) override
    {
        std::lock_guard<std::mutex> held(lock_);
        if (terminal_) {
            // Back to the start of the line, the new text, then clear what is left.
            printf("\r%ls\x1b[K", text.c_str());
        } else {
            printf("%ls\n", text.c_str());
        }
        fflush(stdout);
        // Only on a terminal is the cursor left on the status line, which a following message box
        // must end first.
        lineOpen_ = terminal_;
    }

    void messageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT) override
    {
        std::lock_guard<std::mutex> held(lock_);
        if (lineOpen_) {
            printf("\n");
            fflush(stdout);
            lineOpen_ = false;
        }
        fprintf(stderr, "%ls: %ls\n", caption.c_str(), text.c_str());
    }

private:
    std::mutex lock_;
    bool terminal_;
    bool lineOpen_ = false;
};

}  // namespace

void useConsolePresenter()
{
    static ConsolePresenter presenter;
    std::lock_guard<std::mutex> held(platform().lock);
    platform().presenter = &presenter;
}

}  // namespace standin

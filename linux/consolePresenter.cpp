#include "linux/consolePresenter.h"

#include "linux/revLights.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace standin {

namespace {

int terminalColumns(FILE* stream)
{
    winsize size = {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

// The colours of the lights from left to right, as SGR codes: two green,
// two yellow, one red.
const wchar_t* const lightColours[REV_LIGHTS] = {L"32", L"32", L"33", L"33", L"31"};

}  // namespace

ConsolePresenter::ConsolePresenter(FILE* out, FILE* errors, bool terminal, std::function<int()> columns)
    : out_(out), errors_(errors), terminal_(terminal), columns_(std::move(columns))
{
}

ConsolePresenter& ConsolePresenter::standard()
{
    static ConsolePresenter presenter(stdout, stderr, isatty(STDOUT_FILENO) == 1,
                                      [] { return terminalColumns(stdout); });
    return presenter;
}

std::wstring ConsolePresenter::renderLights(bool colour) const
{
    if (lit_ < 0)
        return L"";
    std::wstring lights = L"[";
    for (int i = 0; i < REV_LIGHTS; ++i) {
        if (i >= lit_)
            lights += L'-';
        else if (colour)
            lights += std::wstring(L"\x1b[1;") + lightColours[i] + L"m#\x1b[0m";
        else
            lights += L'#';
    }
    return lights + L"] ";
}

void ConsolePresenter::statusText(HWND, const std::wstring& text)
{
    std::lock_guard<std::mutex> held(lock_);
    std::wstring line = renderLights(false) + text;
    // The status line is rewritten every cycle, mostly with the same text.
    if (shownRows_ > 0 && line == shown_)
        return;
    if (!terminal_) {
        fprintf(out_, "%ls\n", line.c_str());
        fflush(out_);
        shown_ = line;
        shownRows_ = 1;
        return;
    }
    // A line wider than the terminal wraps; the rewrite starts on its first
    // row. The old line is erased before the new one is written: erasing
    // after it would take the last character of a line that fills its last row.
    std::wstring output;
    if (shownRows_ > 1)
        output += L"\x1b[" + std::to_wstring(shownRows_ - 1) + L"A";
    output += L"\r\x1b[J" + renderLights(true) + text;
    fprintf(out_, "%ls", output.c_str());
    fflush(out_);
    int columns = columns_ ? columns_() : 0;
    int length = (int)line.size();
    shownRows_ = columns > 0 && length > columns ? (length + columns - 1) / columns : 1;
    shown_ = line;
}

void ConsolePresenter::messageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT)
{
    std::lock_guard<std::mutex> held(lock_);
    closeLine();
    fprintf(errors_, "%ls: %ls\n", caption.c_str(), text.c_str());
    fflush(errors_);
}

void ConsolePresenter::revLights(int lit)
{
    std::lock_guard<std::mutex> held(lock_);
    lit_ = lit;
}

void ConsolePresenter::finishLine()
{
    std::lock_guard<std::mutex> held(lock_);
    closeLine();
}

// Lock held.
void ConsolePresenter::closeLine()
{
    if (terminal_ && shownRows_ > 0) {
        fprintf(out_, "\n");
        fflush(out_);
    }
    shownRows_ = 0;
    shown_.clear();
}

void usePresenter(Presenter& presenter)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().presenter = &presenter;
}

void useConsolePresenter()
{
    usePresenter(ConsolePresenter::standard());
}

HWND programMainWindow()
{
    std::lock_guard<std::mutex> held(platform().lock);
    for (HWND handle : platform().windowOrder) {
        auto found = platform().windows.find(handle);
        if (found != platform().windows.end() && found->second.record.alive && !found->second.record.parent)
            return handle;
    }
    return nullptr;
}

}  // namespace standin

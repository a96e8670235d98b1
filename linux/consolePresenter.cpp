#include "linux/consolePresenter.h"

#include "linux/revLightEscape.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace linuxprogram {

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

// How long finishLine waits for an output that takes nothing.
const auto GIVE_UP_AFTER = std::chrono::milliseconds(200);

// Notes are one-time, so few come; a standard error that takes nothing for
// good keeps the first ones and counts the rest.
const size_t NOTES_KEPT = 64;

bool writable(int fd)
{
    pollfd ready = {fd, POLLOUT, 0};
    return poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

// A status line or a line ending, waiting for the output.
struct Item {
    bool status;
    std::wstring text;
    int lit;
};

}  // namespace

struct ConsolePresenter::Output {
    FILE* out;
    FILE* errors;
    bool terminal;
    std::function<int()> columns;

    std::mutex lock;
    std::condition_variable changed;
    int lit = -1;                // -1: no wheel has shown lights
    std::wstring shown;          // the line as last written (or being written)
    int shownRows = 0;           // terminal rows it took; 0 when no line is open
    std::vector<Item> waiting;   // what the output could not take yet, in order
    bool writing = false;        // the writer thread is in a write
    bool writerStarted = false;
    unsigned long written = 0;   // items written, so that a wait can see progress

    // Notes for standard error, each written whole by a writer of its own, so
    // that a stopped standard error holds up neither the status line nor the
    // thread that has something to tell.
    std::vector<std::string> notesWaiting;
    unsigned long notesDropped = 0;
    bool writingNote = false;
    bool noteWriterStarted = false;
    std::string notePending;     // what came through notes() up to its line's end

    std::wstring renderLights(int shownLit, bool colour) const
    {
        if (shownLit < 0)
            return L"";
        std::wstring lights = L"[";
        for (int i = 0; i < REV_LIGHTS; ++i) {
            if (i >= shownLit)
                lights += L'-';
            else if (colour)
                lights += std::wstring(L"\x1b[1;") + lightColours[i] + L"m#\x1b[0m";
            else
                lights += L'#';
        }
        return lights + L"] ";
    }

    // The status line as it is shown already. Lock held.
    bool unchanged(const Item& item) const
    {
        return item.status && shownRows > 0 && renderLights(item.lit, false) + item.text == shown;
    }

    // What to write for the item, given what was written before it; empty
    // when nothing is. Lock held.
    std::string render(const Item& item)
    {
        std::wstring output;
        if (!item.status) {
            if (terminal && shownRows > 0)
                output = L"\n";
            shownRows = 0;
            shown.clear();
        } else {
            std::wstring line = renderLights(item.lit, false) + item.text;
            // The status line is rewritten every cycle, mostly with the same text.
            if (unchanged(item))
                return "";
            if (!terminal) {
                output = line + L"\n";
                shownRows = 1;
            } else {
                // A line wider than the terminal wraps; the rewrite starts on its
                // first row. The old line is erased before the new one is written:
                // erasing after it would take the last character of a line that
                // fills its last row.
                if (shownRows > 1)
                    output += L"\x1b[" + std::to_wstring(shownRows - 1) + L"A";
                output += L"\r\x1b[J" + renderLights(item.lit, true) + item.text;
                int width = columns ? columns() : 0;
                int length = (int)line.size();
                shownRows = width > 0 && length > width ? (length + width - 1) / width : 1;
            }
            shown = line;
        }
        return narrow(output);
    }

    static std::string narrow(const std::wstring& text)
    {
        std::string bytes;
        char buffer[MB_LEN_MAX];
        mbstate_t state = {};
        for (wchar_t c : text) {
            size_t length = wcrtomb(buffer, c, &state);
            if (length == (size_t)-1) {
                bytes += '?';
                state = mbstate_t{};
            } else {
                bytes.append(buffer, length);
            }
        }
        return bytes;
    }

    // Blocks until it is all written or the output fails.
    static void writeAll(int fd, const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            done += (size_t)got;
        }
    }

    // Writes the item now when the output takes it and nothing waits before
    // it; otherwise it waits for the writer thread, a status line in place of
    // the one waiting last. Lock held.
    void add(const Item& item, std::unique_lock<std::mutex>& held, const std::shared_ptr<Output>& self)
    {
        int fd = fileno(out);
        // Most cycles set the line already shown: nothing to write, nothing to ask the output.
        if (waiting.empty() && !writing && unchanged(item))
            return;
        if (waiting.empty() && !writing && writable(fd)) {
            std::string bytes = render(item);
            writeAll(fd, bytes);
            ++written;
            return;
        }
        (void)held;
        if (item.status && !waiting.empty() && waiting.back().status)
            waiting.back() = item;
        else if (item.status || waiting.empty() || waiting.back().status)
            waiting.push_back(item);
        if (!writerStarted) {
            writerStarted = true;
            std::thread(writeWaiting, self).detach();
        }
        changed.notify_all();
    }

    // Lock held.
    void addNote(const std::string& text, std::unique_lock<std::mutex>& held, const std::shared_ptr<Output>& self)
    {
        add(Item{false, L"", 0}, held, self);  // the note starts a line of its own
        if (notesWaiting.empty() && !writingNote && writable(fileno(errors))) {
            writeAll(fileno(errors), text);
            ++written;
            return;
        }
        if (notesWaiting.size() < NOTES_KEPT)
            notesWaiting.push_back(text);
        else
            ++notesDropped;
        if (!noteWriterStarted) {
            noteWriterStarted = true;
            std::thread(writeNotes, self).detach();
        }
        changed.notify_all();
    }

    static void writeNotes(std::shared_ptr<Output> self)
    {
        std::unique_lock<std::mutex> held(self->lock);
        for (;;) {
            self->changed.wait(held, [&] { return !self->notesWaiting.empty(); });
            std::string text = self->notesWaiting.front();
            self->notesWaiting.erase(self->notesWaiting.begin());
            if (self->notesWaiting.empty() && self->notesDropped > 0) {
                self->notesWaiting.push_back("Tachglow: " + std::to_string(self->notesDropped) +
                                             " more notes were dropped while standard error took nothing.\n");
                self->notesDropped = 0;
            }
            self->writingNote = true;
            held.unlock();
            // write(2), not the stream: a write that waits on a full standard error holds no
            // lock of the C library's that anything else (an exit's flush) could wait on.
            writeAll(fileno(self->errors), text);
            held.lock();
            self->writingNote = false;
            ++self->written;
            self->changed.notify_all();
        }
    }

    // glibc's write function for the stream notes() gives: whole lines become notes.
    static ssize_t noteStreamWrite(void* cookie, const char* buffer, size_t size)
    {
        const std::shared_ptr<Output>& self = *static_cast<std::shared_ptr<Output>*>(cookie);
        std::unique_lock<std::mutex> held(self->lock);
        self->notePending.append(buffer, size);
        size_t end = self->notePending.rfind('\n');
        if (end != std::string::npos) {
            std::string text = self->notePending.substr(0, end + 1);
            self->notePending.erase(0, end + 1);
            self->addNote(text, held, self);
        }
        return (ssize_t)size;
    }

    static void writeWaiting(std::shared_ptr<Output> self)
    {
        std::unique_lock<std::mutex> held(self->lock);
        for (;;) {
            self->changed.wait(held, [&] { return !self->waiting.empty(); });
            Item item = self->waiting.front();
            self->waiting.erase(self->waiting.begin());
            std::string bytes = self->render(item);
            self->writing = true;
            held.unlock();
            writeAll(fileno(self->out), bytes);
            held.lock();
            self->writing = false;
            ++self->written;
            self->changed.notify_all();
        }
    }
};

ConsolePresenter::ConsolePresenter(FILE* out, FILE* errors, bool terminal, std::function<int()> columns)
    : output_(new Output{out, errors, terminal, std::move(columns), {}, {}, -1, {}, 0, {}, false, false, 0, {}, 0,
                         false, false, {}})
{
}

ConsolePresenter::~ConsolePresenter()
{
    if (notes_)
        fclose(notes_);
}

ConsolePresenter& ConsolePresenter::standard()
{
    static ConsolePresenter presenter(stdout, stderr, isatty(STDOUT_FILENO) == 1,
                                      [] { return terminalColumns(stdout); });
    return presenter;
}

void ConsolePresenter::statusText(HWND, const std::wstring& text)
{
    std::unique_lock<std::mutex> held(output_->lock);
    output_->add(Item{true, text, output_->lit}, held, output_);
}

void ConsolePresenter::messageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT)
{
    note(Output::narrow(caption + L": " + text + L"\n"));
}

void ConsolePresenter::note(const std::string& text)
{
    std::unique_lock<std::mutex> held(output_->lock);
    output_->addNote(text, held, output_);
}

FILE* ConsolePresenter::notes()
{
    std::lock_guard<std::mutex> held(notesLock_);
    if (!notes_) {
        cookie_.reset(new std::shared_ptr<Output>(output_));
        cookie_io_functions_t calls = {nullptr, Output::noteStreamWrite, nullptr, nullptr};
        notes_ = fopencookie(cookie_.get(), "w", calls);
        setvbuf(notes_, nullptr, _IOLBF, 4096);
    }
    return notes_;
}

void ConsolePresenter::revLights(int lit)
{
    std::lock_guard<std::mutex> held(output_->lock);
    output_->lit = lit;
}

void ConsolePresenter::finishLine()
{
    std::unique_lock<std::mutex> held(output_->lock);
    output_->add(Item{false, L"", 0}, held, output_);
    for (;;) {
        if (output_->waiting.empty() && !output_->writing && output_->notesWaiting.empty() && !output_->writingNote)
            return;
        unsigned long before = output_->written;
        output_->changed.wait_for(held, GIVE_UP_AFTER, [&] { return output_->written != before; });
        if (output_->written == before)
            return;  // the output takes nothing: what waits is dropped with the process
    }
}

void usePresenter(standin::Presenter& presenter)
{
    std::lock_guard<std::mutex> held(standin::platform().lock);
    standin::platform().presenter = &presenter;
}

void useConsolePresenter()
{
    usePresenter(ConsolePresenter::standard());
}

}  // namespace linuxprogram

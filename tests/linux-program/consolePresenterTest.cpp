// What the Linux program writes to the terminal, and to a file or pipe.
#include "linux/consolePresenter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

using linuxprogram::ConsolePresenter;

// Every poll() of this test program goes through here, counted, to libc's.
static unsigned long polls = 0;
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static Poll libcPoll = (Poll)dlsym(RTLD_NEXT, "poll");
    __atomic_add_fetch(&polls, 1, __ATOMIC_RELAXED);
    return libcPoll(fds, count, timeout);
}

// And every write(2), to libc's; those to `watchedFd` are counted as they
// begin, so that a case can tell that a writer thread is in its write.
static int watchedFd = -1;
static unsigned long watchedWrites = 0;
extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write libcWrite = (Write)dlsym(RTLD_NEXT, "write");
    if (fd == __atomic_load_n(&watchedFd, __ATOMIC_RELAXED))
        __atomic_add_fetch(&watchedWrites, 1, __ATOMIC_RELAXED);
    return libcWrite(fd, bytes, size);
}

namespace {

class Output {
public:
    Output() : file_(tmpfile()) {}
    ~Output() { fclose(file_); }
    FILE* file() { return file_; }
    std::string text()
    {
        fflush(file_);
        rewind(file_);
        std::string all;
        char buffer[1024];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), file_)) > 0)
            all.append(buffer, got);
        return all;
    }

private:
    FILE* file_;
};

size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

}  // namespace

TEST(ConsolePresenter, WithoutATerminalWritesOneLinePerChangeWithTheLightsInFrontAndNoControlSequences)
{
    Output out, errors;
    ConsolePresenter console(out.file(), errors.file(), false, [] { return 0; });
    console.statusText(nullptr, L"RPM: 5000");
    console.statusText(nullptr, L"RPM: 5000");
    console.revLights(2);
    console.statusText(nullptr, L"RPM: 5000");
    console.revLights(5);
    console.statusText(nullptr, L"RPM: 7500");
    console.revLights(0);
    console.statusText(nullptr, L"RPM: 900");
    console.messageBox(nullptr, L"Could not bind socket", L"OutGauge Error", 0);
    console.statusText(nullptr, L"RPM: 900");
    console.finishLine();

    EXPECT_EQ("RPM: 5000\n"
              "[##---] RPM: 5000\n"
              "[#####] RPM: 7500\n"
              "[-----] RPM: 900\n"
              "[-----] RPM: 900\n",
              out.text());
    EXPECT_EQ("OutGauge Error: Could not bind socket\n", errors.text());
}

TEST(ConsolePresenter, OnATerminalRewritesTheLineInPlaceFromItsFirstRowWhenItWraps)
{
    Output out, errors;
    ConsolePresenter console(out.file(), errors.file(), true, [] { return 20; });
    console.statusText(nullptr, L"short");
    console.statusText(nullptr, L"short");
    console.statusText(nullptr, std::wstring(45, L'x'));  // three rows of 20
    console.statusText(nullptr, L"again");
    console.messageBox(nullptr, L"text", L"Caption", 0);
    console.statusText(nullptr, L"after");
    console.finishLine();
    console.finishLine();

    EXPECT_EQ("\r\x1b[Jshort"
              "\r\x1b[J" + std::string(45, 'x') +
              "\x1b[2A\r\x1b[Jagain"
              "\n"
              "\r\x1b[Jafter"
              "\n",
              out.text());
    EXPECT_EQ("Caption: text\n", errors.text());
}

TEST(ConsolePresenter, OnATerminalColoursTheLitLightsOnly)
{
    Output out, errors;
    ConsolePresenter console(out.file(), errors.file(), true, [] { return 0; });
    console.revLights(3);
    console.statusText(nullptr, L"RPM: 6000");
    std::string text = out.text();
    EXPECT_EQ(3, std::count(text.begin(), text.end(), '#')) << text;
    EXPECT_EQ(3u, count(text, "m#\x1b[0m")) << "each lit light in its colour: " << text;
    EXPECT_NE(std::string::npos, text.find("--] RPM: 6000")) << text;
}

// A pipe made full before the program writes to it, its writing end blocking
// as a program's standard output and error are. Returns how much it holds.
static size_t fillPipe(int (&ends)[2])
{
    if (pipe(ends) != 0)
        return 0;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    std::string filler(4096, 'f');
    size_t filled = 0;
    for (ssize_t got; (got = write(ends[1], filler.data(), filler.size())) > 0;)
        filled += (size_t)got;
    fcntl(ends[1], F_SETFL, 0);
    return filled;
}

// A pipe nobody reads (`tachglow | less` left alone): setting the status line
// returns at once however full the pipe is; the lines in between are
// dropped, and the newest one is written when the pipe drains.
TEST(ConsolePresenter, AFullOutputDoesNotHoldUpTheStatusLineAndTheNewestLineIsWrittenWhenItDrains)
{
    int ends[2];
    size_t filled = fillPipe(ends);
    ASSERT_GT(filled, 0u);
    FILE* out = fdopen(ends[1], "w");
    Output errors;
    {
        ConsolePresenter console(out, errors.file(), false, [] { return 0; });
        for (int line = 1; line <= 100; ++line)
            console.statusText(nullptr, L"RPM: " + std::to_wstring(line));  // a hang here is the fault
        console.messageBox(nullptr, L"Could not bind socket", L"OutGauge Error", 0);
        EXPECT_EQ("OutGauge Error: Could not bind socket\n", errors.text()) << "standard error is not held up";
        console.finishLine();  // gives up: the pipe takes nothing
    }

    std::string text;
    char buffer[4096];
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // Reads until the writer thread has put the last line after the filler.
    for (int tries = 0; text.find("RPM: 100\n") == std::string::npos && tries < 1000; ++tries) {
        ssize_t got = read(ends[0], buffer, sizeof(buffer));
        if (got > 0)
            text.append(buffer, (size_t)got);
        else
            usleep(10000);
    }
    std::string lines = text.substr(std::min(filled, text.size()));
    EXPECT_NE(std::string::npos, lines.find("RPM: 100\n")) << lines;
    EXPECT_LE(count(lines, "RPM: "), 3u) << "the lines in between are dropped: " << lines;
    EXPECT_EQ(std::string::npos, lines.find("RPM: 50\n")) << lines;
    close(ends[0]);
}

// Standard error a pipe nobody reads (`tachglow 2>&1 | less` left alone): a
// note returns at once and the status line goes on; the notes appear whole
// and in order when the pipe drains, the first ones kept and the rest counted.
TEST(ConsolePresenter, AFullStandardErrorHoldsUpNeitherANoteNorTheStatusLineAndTheNotesComeWhenItDrains)
{
    int ends[2];
    size_t filled = fillPipe(ends);
    ASSERT_GT(filled, 0u);
    FILE* errors = fdopen(ends[1], "w");
    Output out;
    {
        ConsolePresenter console(out.file(), errors, false, [] { return 0; });
        console.statusText(nullptr, L"RPM: 1");
        __atomic_store_n(&watchedWrites, 0, __ATOMIC_RELAXED);
        __atomic_store_n(&watchedFd, ends[1], __ATOMIC_RELAXED);
        console.messageBox(nullptr, L"Could not bind socket", L"OutGauge Error", 0);  // a hang here is the fault
        // The notes come once the writer is in its write of the message box,
        // whenever the machine lets its thread run: none of them waits behind it.
        for (int wait = 0; __atomic_load_n(&watchedWrites, __ATOMIC_RELAXED) == 0 && wait < 2000; ++wait)
            usleep(10000);
        ASSERT_EQ(1u, __atomic_load_n(&watchedWrites, __ATOMIC_RELAXED)) << "the writer never wrote the message box";
        __atomic_store_n(&watchedFd, -1, __ATOMIC_RELAXED);
        for (int note = 1; note <= 100; ++note)
            fprintf(console.notes(), "Tachglow: note %d\n", note);
        console.statusText(nullptr, L"RPM: 2");
        EXPECT_EQ("RPM: 1\nRPM: 2\n", out.text()) << "the status line goes on";
    }

    std::string text;
    char buffer[4096];
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // Reads until the writer thread has put the count of the dropped notes after the filler.
    for (int tries = 0; text.find("dropped") == std::string::npos && tries < 1000; ++tries) {
        ssize_t got = read(ends[0], buffer, sizeof(buffer));
        if (got > 0)
            text.append(buffer, (size_t)got);
        else
            usleep(10000);
    }
    std::string notes = text.substr(std::min(filled, text.size()));
    EXPECT_EQ(0u, notes.find("OutGauge Error: Could not bind socket\nTachglow: note 1\nTachglow: note 2\n")) << notes;
    // At most 64 wait behind the message box being written: the first 64 notes
    // are kept, in order, and the rest counted.
    int kept = 0;
    while (notes.find("Tachglow: note " + std::to_string(kept + 1) + "\n") != std::string::npos)
        ++kept;
    EXPECT_EQ(64, kept) << notes;
    EXPECT_NE(std::string::npos, notes.find("Tachglow: note 64\nTachglow: 36 more notes were dropped")) << notes;
    close(ends[0]);
}

// Nearly every 50 ms cycle sets the line already shown: the output is not even asked then.
TEST(ConsolePresenter, TheLineAlreadyShownCostsNoCallOnTheOutput)
{
    Output out, errors;
    ConsolePresenter console(out.file(), errors.file(), true, [] { return 80; });
    console.statusText(nullptr, L"RPM: 5000");
    unsigned long before = __atomic_load_n(&polls, __ATOMIC_RELAXED);
    for (int cycle = 0; cycle < 100; ++cycle)
        console.statusText(nullptr, L"RPM: 5000");
    EXPECT_EQ(before, __atomic_load_n(&polls, __ATOMIC_RELAXED));
    console.statusText(nullptr, L"RPM: 5001");
    EXPECT_EQ(1u, count(out.text(), "RPM: 5001"));
    EXPECT_EQ(1u, count(out.text(), "RPM: 5000"));
}

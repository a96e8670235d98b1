// The red-lines file: its text read and written, and the file on disk written
// whole and renamed, in a folder of the test's own.
#include "redlines/redLinesFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a key and figures as a read file would give them. Zero-initialising first leaves every
// byte after the copied text zero, so two calls with the same arguments give identical structs.
// Shift, hand and equipment default to 0, false and 0, which the formatter leaves out of the line.
LearnedCar car(const char* source, const char* name, float top, float shift = 0.0f, bool hand = false,
               DWORD equipment = 0)
{
    LearnedCar c = {};
    // The copy stops one byte short of the source array, so its last byte stays zero and a longer
    // source is cut rather than left unterminated.
    memcpy(c.key.source, source, strnlen(source, sizeof(c.key.source) - 1));
    memcpy(c.key.name, name, strnlen(name, CAR_NAME_SIZE));
    c.key.equipment = equipment;
    c.topRpm = top;
    c.shiftRpm = shift;
    c.handSet = hand;
    return c;
}

// The table is large: on the heap.
std::unique_ptr<RedLinesTable> readText(const std::string& text)
{
    // The length is passed beside the pointer, so zero bytes inside the string are part of the
    // input the reader sees. The junk test and the "XRT\x00old" case depend on that.
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    readRedLinesText(text.data(), (DWORD)text.size(), *table);
    return table;
}

std::string formatText(const RedLinesTable& table)
{
    // The buffer has room for the largest file the program accepts, plus 64 KiB of slack for what
    // formatting adds, such as the leading comment. It is then cut to the returned length; a
    // return of 0 is counted as a failure.
    std::string text(RED_LINES_LARGEST_FILE + 65536, '\0');
    DWORD length = formatRedLinesText(table, &text[0], (DWORD)text.size());
    EXPECT_NE(0u, length);
    text.resize(length);
    return text;
}

// The figures are compared within 0.05 because the file holds them as decimal text. For example,
// 7927.8f is written as "7927.8", and reading that back need not give the identical float.
void expectSameCar(const LearnedCar& a, const LearnedCar& b)
{
    EXPECT_TRUE(sameCar(a.key, b.key)) << a.key.source << " " << (const char*)a.key.name;
    EXPECT_NEAR(a.topRpm, b.topRpm, 0.05f);
    EXPECT_NEAR(a.shiftRpm, b.shiftRpm, 0.05f);
    EXPECT_EQ(a.handSet, b.handSet);
}

// A folder of the test's own, removed afterwards.
struct Folder {
    std::string path;
    // mkdtemp rewrites the Xs of the local pattern in place and returns it. The path is copied
    // before the array goes out of scope.
    Folder()
    {
        char pattern[] = "/tmp/tachglow-red-lines-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Removing the whole tree also clears red-lines.new, pipes and sub-folders the tests leave
    // behind.
    ~Folder() { (void)system(("rm -rf '" + path + "'").c_str()); }
    // Each char becomes one wchar_t. That keeps the path unchanged only while it is ASCII, which
    // the mkdtemp pattern and the names used here are.
    std::wstring wide(const std::string& name) const
    {
        std::string full = path + "/" + name;
        return std::wstring(full.begin(), full.end());
    }
};

std::string fileText(const std::string& path)
{
    // The file is read in binary, so a byte-order mark, \r\n and zero bytes are compared exactly
    // as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller reads or renames the file.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(RedLinesTextTest, ARoundTripKeepsEveryCarAndTwoGamesApart)
{
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    // These cars cover the same name under two sources, and two "beam" keys that differ only in
    // equipment. They also cover a car with no top speed, and a name holding a quote, a backslash,
    // a control byte and 0xff that the text must escape.
    const LearnedCar cars[] = {
        car("outgauge", "XRT", 7927.8f, 7420.0f),
        car("ac", "XRT", 12800.0f),  // another game's car of the same name
        car("codemasters", "F1 2024, 13000", 13000.0f, 11800.0f),
        car("outgauge", "beam", 8000.0f, 0.0f, false, 0x126),
        car("outgauge", "beam", 2600.0f, 0.0f, false, 0x6),
        car("outgauge", "FBM", 0.0f, 8800.0f, true),
        car("assetto", "ks \"quoted\" \\ name\x01\xff", 9000.0f),
    };
    // The cars are put straight into the array and counted, with no merge or de-duplication, so
    // the written order is this order.
    for (const LearnedCar& c : cars)
        table->cars[table->carCount++] = c;
    std::string text = formatText(*table);
    // A whole figure loses its decimals (7420.0 becomes "7420"). Equipment 0x126 is written as
    // eight hex digits, and a zero top is left out, as the FBM line shows.
    EXPECT_NE(std::string::npos, text.find("\noutgauge \"XRT\" top=7927.8 shift=7420\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\noutgauge \"beam\" lights=0x00000126 top=8000\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\noutgauge \"FBM\" shift=8800 hand\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\ncodemasters \"F1 2024, 13000\" top=13000 shift=11800\n")) << text;
    EXPECT_EQ('#', text[0]) << "the comment on how to edit it comes first";

    // Reading the text back must give the same cars in the same order with no bad line. Formatting
    // that result again must reproduce the text exactly.
    std::unique_ptr<RedLinesTable> back = readText(text);
    EXPECT_EQ(0, back->badLines);
    ASSERT_EQ(table->carCount, back->carCount);
    for (int i = 0; i < table->carCount; ++i)
        expectSameCar(table->cars[i], back->cars[i]);
    // The two XRT cars differ only in source, and they must stay two keys.
    EXPECT_FALSE(sameCar(back->cars[0].key, back->cars[1].key));
    EXPECT_EQ(text, formatText(*back)) << "read and written again, byte for byte";
}

TEST(RedLinesTextTest, LinesThatCannotBeReadAreKeptAndNamed)
{
    // The good lines show that a \r\n ending and extra spaces around fields are accepted. Each
    // commented line is one of the five faults counted below.
    const std::string text =
        "# my own note on the XRT\n"
        "outgauge \"XRT\" top=7600\r\n"       // written on Windows
        "\n"
        "outgauge \"FBM\" top=9200 colour=red\n"  // a later format's field
        "outgauge XRT top=7600\n"               // no quotes
        "outgauge \"UF1\" top=40000\n"          // no engine turns so fast
        "outgauge \"UF1\" top=7000x\n"
        "outgauge \"RB4\"\n"                    // nothing known
        "  outgauge  \"XFG\"  top=7000  hand  \n";
    std::unique_ptr<RedLinesTable> table = readText(text);
    ASSERT_EQ(2, table->carCount);
    expectSameCar(car("outgauge", "XRT", 7600.0f), table->cars[0]);
    expectSameCar(car("outgauge", "XFG", 7000.0f, 0.0f, true), table->cars[1]);
    EXPECT_EQ(5, table->badLines);
    EXPECT_EQ(4, table->firstBadLine);

    // Comments and bad lines are written back word for word, so a hand edit the reader does not
    // understand is never lost.
    std::string written = formatText(*table);
    for (const char* kept : {"# my own note on the XRT\n", "outgauge \"FBM\" top=9200 colour=red\n",
                             "outgauge XRT top=7600\n", "outgauge \"UF1\" top=40000\n",
                             "outgauge \"UF1\" top=7000x\n", "outgauge \"RB4\"\n"})
        EXPECT_NE(std::string::npos, written.find(kept)) << kept;
    std::unique_ptr<RedLinesTable> again = readText(written);
    EXPECT_EQ(5, again->badLines) << "kept lines stay kept";
    EXPECT_EQ(written, formatText(*again));
}

TEST(RedLinesTextTest, BinaryJunkIsKeptByteForByte)
{
    std::string junk;
    // The fixed seed gives the same 64 KiB every run. Each step is a linear congruential update
    // whose bits 16 to 23 become the byte.
    unsigned state = 12345;
    for (int i = 0; i < 65536; ++i) {
        state = state * 1103515245u + 12345u;
        junk += (char)(state >> 16);
    }
    junk += "\noutgauge \"XRT\" top=7600\n";
    std::unique_ptr<RedLinesTable> table = readText(junk);
    ASSERT_EQ(1, table->carCount) << "what can be read is read";
    EXPECT_GT(table->badLines, 0);
    // The kept region must survive a format and a second read with the same length and bytes, so
    // no junk byte is escaped, dropped or changed.
    std::unique_ptr<RedLinesTable> again = readText(formatText(*table));
    EXPECT_EQ(table->keptLength, again->keptLength);
    EXPECT_EQ(0, memcmp(table->kept, again->kept, table->keptLength)) << "no junk byte lost or changed";
}

TEST(RedLinesFileTest, WrittenWholeThroughANewFileAndRead)
{
    Folder folder;
    // A folder that does not exist yet is made, two deep.
    std::wstring path = folder.wide("state/tachglow/red-lines");
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    table->cars[table->carCount++] = car("outgauge", "XRT", 7927.8f, 7420.0f);
    RedLinesProblem problem;
    ASSERT_TRUE(writeRedLinesFile(path.c_str(), *table, problem)) << (const wchar_t*)problem.text;
    // The write goes through red-lines.new and renames it, so once it succeeds the .new file must
    // no longer exist.
    EXPECT_NE(0, access((folder.path + "/state/tachglow/red-lines.new").c_str(), F_OK)) << "renamed away";

    std::unique_ptr<RedLinesTable> back(new RedLinesTable);
    bool rewritable = false;
    // A file written by this program reads back as rewritable, with an empty problem text.
    ASSERT_TRUE(readRedLinesFile(path.c_str(), *back, rewritable, problem));
    EXPECT_TRUE(rewritable);
    EXPECT_EQ(0, problem.text[0]);
    ASSERT_EQ(1, back->carCount);
    expectSameCar(table->cars[0], back->cars[0]);

    // A file that does not exist is an empty table, without a word.
    ASSERT_TRUE(readRedLinesFile(folder.wide("none").c_str(), *back, rewritable, problem));
    // The same table, which held one car, now holds none, so a read clears the table before
    // filling it.
    EXPECT_EQ(0, back->carCount);
    EXPECT_EQ(0, problem.text[0]);
}

TEST(RedLinesFileTest, ACrashBeforeTheRenameLeavesTheOldFileWhole)
{
    Folder folder;
    std::string old = "outgauge \"XRT\" top=7600\n";
    writeText(folder.path + "/red-lines", old);
    // What a crash or a power cut while writing leaves: half a new file beside the old one.
    writeText(folder.path + "/red-lines.new", "outgauge \"XRT\" to");
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    bool rewritable = false;
    RedLinesProblem problem;
    ASSERT_TRUE(readRedLinesFile(folder.wide("red-lines").c_str(), *table, rewritable, problem));
    ASSERT_EQ(1, table->carCount);
    expectSameCar(car("outgauge", "XRT", 7600.0f), table->cars[0]);

    table->cars[0].topRpm = 7700.0f;
    ASSERT_TRUE(writeRedLinesFile(folder.wide("red-lines").c_str(), *table, problem));
    EXPECT_NE(std::string::npos, fileText(folder.path + "/red-lines").find("outgauge \"XRT\" top=7700\n"));
    EXPECT_NE(0, access((folder.path + "/red-lines.new").c_str(), F_OK));
}

TEST(RedLinesFileTest, AFolderThatCannotBeWrittenIsSaidAndTheOldFileStays)
{
    Folder folder;
    writeText(folder.path + "/red-lines", "outgauge \"XRT\" top=7600\n");
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    table->cars[table->carCount++] = car("outgauge", "XRT", 7700.0f);
    RedLinesProblem problem;
    // A file where the folder should be: no folder can be made there, whoever runs the test.
    writeText(folder.path + "/blocked", "");
    std::wstring blocked = folder.wide("blocked/tachglow/red-lines");
    EXPECT_FALSE(writeRedLinesFile(blocked.c_str(), *table, problem));
    std::wstring said = problem.text;
    EXPECT_NE(std::wstring::npos, said.find(blocked)) << said;
    EXPECT_NE(std::wstring::npos, said.find(L"learning goes on in memory")) << said;

    // Root ignores a folder's write bit, so the read-only case is tried only for other users.
    if (geteuid() != 0) {  // a read-only folder holds only for a user other than root
        chmod(folder.path.c_str(), 0555);
        EXPECT_FALSE(writeRedLinesFile(folder.wide("red-lines").c_str(), *table, problem));
        // Write permission is restored so that Folder's rm -rf can delete the contents afterwards.
        chmod(folder.path.c_str(), 0755);
    }
    // Neither failed write touched the existing file.
    EXPECT_EQ("outgauge \"XRT\" top=7600\n", fileText(folder.path + "/red-lines"));
}

TEST(RedLinesFileTest, AFileLargerThanTheLimitIsReadInPartAndNeverRewritten)
{
    Folder folder;
    std::string big = "outgauge \"XRT\" top=7600\n";
    while (big.size() < RED_LINES_LARGEST_FILE + 100000)
        big += "# a long comment line that someone pasted many times over into the file\n";
    writeText(folder.path + "/red-lines", big);
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    // rewritable starts true so the false below shows the reader cleared it.
    bool rewritable = true;
    RedLinesProblem problem;
    ASSERT_TRUE(readRedLinesFile(folder.wide("red-lines").c_str(), *table, rewritable, problem));
    // Only the part up to the limit is read. The first car is still found, but rewriting would
    // lose the rest, so the file is marked never to be written.
    EXPECT_FALSE(rewritable);
    ASSERT_EQ(1, table->carCount);
    EXPECT_NE(std::wstring::npos, std::wstring(problem.text).find(L"never rewritten")) << problem.text;

    // A folder where the file should be cannot be read, and is not written over either;
    // nor a named pipe (--red-lines given one), which must not hold up the start.
    mkdir((folder.path + "/folder").c_str(), 0755);
    EXPECT_FALSE(readRedLinesFile(folder.wide("folder").c_str(), *table, rewritable, problem));
    EXPECT_FALSE(rewritable);
    ASSERT_EQ(0, mkfifo((folder.path + "/pipe").c_str(), 0600));
    // It is reset to true because the directory read has just left it false.
    rewritable = true;
    // Opening a pipe for reading could wait for a writer, so the reader must refuse it rather than
    // stall the start.
    EXPECT_FALSE(readRedLinesFile(folder.wide("pipe").c_str(), *table, rewritable, problem));
    EXPECT_FALSE(rewritable);
}

namespace {

std::string header()
{
    // An empty table formats to nothing but the leading comment. That comment prefixes every
    // expected rewrite below.
    std::unique_ptr<RedLinesTable> empty = readText("");
    return formatText(*empty);
}

}  // namespace

// The file as people edit it, each case a small file read, merged with what
// the run learned (XRT's top speed now 7700) and written again.
TEST(RedLinesFileTest, TheFileAsPeopleEditIt)
{
    // Comments only, every line of it kept as it is.
    std::string megabyte = "# cars to try\n";
    while (megabyte.size() < (1u << 20) - 200)
        megabyte += "# a comment line pasted into the file many times over, as people do\n";
    megabyte += "# the end\n";
    std::string lastLine = "# the last word, without a line end";
    // The run of '#' pads the text so that the padding, a newline and the unterminated last line
    // end exactly at 1 << 20 bytes. The rewrite then gains one "\n" after the last line.
    megabyte += std::string((1u << 20) - megabyte.size() - lastLine.size() - 1, '#') + "\n" + lastLine;
    ASSERT_EQ(1u << 20, megabyte.size());

    const struct {
        const char* name;
        std::string text;
        int cars;
        std::wstring note;        // a part of the note, or empty for none
        std::string rewritten;    // after the comment on how to edit it
        bool byteOrderMark;
    } cases[] = {
        {"a byte-order mark, and a hand line first",
         "\xEF\xBB\xBFoutgauge \"FBM\" shift=8800 hand\noutgauge \"XRT\" top=7600\n", 2, L"",
         "outgauge \"FBM\" shift=8800 hand\noutgauge \"XRT\" top=7700\n", true},
        {"a comment stays above the car it was written above",
         "outgauge \"FBM\" top=9000\n# the XRT, set up for Blackwood\noutgauge \"XRT\" top=7600\n# the end\n", 2,
         L"", "outgauge \"FBM\" top=9000\n# the XRT, set up for Blackwood\noutgauge \"XRT\" top=7700\n# the end\n",
         false},
        {"a bad line says what is wrong, and stays where it was",
         "# 1\n# 2\n# 3\n# 4\n# 5\n# 6\n# 7\noutgauge \"XRT\" top=7600\noutgauge \"FBM\" shift=75OO\n", 1,
         L"line 9: \"75OO\" is not a number; it is kept as it is (lines that cannot be read: 1)",
         "# 1\n# 2\n# 3\n# 4\n# 5\n# 6\n# 7\noutgauge \"XRT\" top=7700\noutgauge \"FBM\" shift=75OO\n", false},
        {"other faults in words",
         "outgauge \"FBM\" top=40000\noutgauge \"XRT\" top=7600\noutgauge \"FBM\" colour=red\n", 1,
         L"line 1: \"40000\" is not between 100 and 30000; it is kept as it is (lines that cannot be read: 2)",
         "outgauge \"FBM\" top=40000\noutgauge \"XRT\" top=7700\noutgauge \"FBM\" colour=red\n", false},
        {"a name ends at its first zero byte",
         "outgauge \"XRT\\x00old\" top=7600\n", 1, L"", "outgauge \"XRT\" top=7700\n", false},
        {"a car on two lines: the first is used, the second named",
         "outgauge \"XRT\" top=7600\noutgauge \"XRT\" shift=7000 hand\n", 1,
         L"line 2: the car is on line 1 already, which is the one used",
         "outgauge \"XRT\" top=7700\noutgauge \"XRT\" shift=7000 hand\n", false},
        {"a hand line for a name F1 never sends",
         "codemasters \"F1 2024\" shift=10000 hand\noutgauge \"XRT\" top=7600\n", 1,
         L"line 1: \"F1 2024\" is no car codemasters can name: its cars are named \"GAME, TOP SPEED\"",
         "codemasters \"F1 2024\" shift=10000 hand\noutgauge \"XRT\" top=7700\n", false},
        {"a file of exactly 1 MiB whose last line has no end", megabyte, 0, L"", megabyte + "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so no file or leftover .new carries over between cases.
        Folder folder;
        writeText(folder.path + "/red-lines", c.text);
        std::wstring path = folder.wide("red-lines");
        std::unique_ptr<RedLinesTable> table(new RedLinesTable);
        bool rewritable = false;
        RedLinesProblem problem;
        ASSERT_TRUE(readRedLinesFile(path.c_str(), *table, rewritable, problem));
        EXPECT_TRUE(rewritable);
        ASSERT_EQ(c.cars, table->carCount);
        std::wstring note = problem.text;
        // A note must start with "Tachglow: in <path>, " followed by the case's text, and a case
        // without a note must leave it empty.
        if (c.note.empty())
            EXPECT_EQ(L"", note);
        else
            EXPECT_NE(std::wstring::npos, note.find(L"Tachglow: in " + path + L", " + c.note)) << note;

        // base is the table as read, and ours is a copy with XRT's top raised. The merge takes
        // only the differences between the two as this run's changes.
        std::vector<LearnedCar> base(table->cars, table->cars + table->carCount);
        std::vector<LearnedCar> ours = base;
        for (LearnedCar& learned : ours) {
            // Comparing four bytes includes the terminating zero, so only a name that is exactly
            // "XRT" matches. "XRT\x00old" matches because it was read as "XRT".
            if (memcmp(learned.key.name, "XRT", 4) == 0)
                learned.topRpm = 7700.0f;
        }
        // busy starts true so the check below shows the merge itself cleared it.
        bool busy = true;
        ASSERT_TRUE(mergeIntoRedLinesFile(path.c_str(), nullptr, *table, ours.data(), (int)ours.size(), base.data(),
                                          (int)base.size(), busy, problem))
            << (const wchar_t*)problem.text;
        EXPECT_FALSE(busy);
        // A byte-order mark in the source is written back first, ahead of the leading comment.
        std::string expected = (c.byteOrderMark ? "\xEF\xBB\xBF" : "") + header() + c.rewritten;
        std::string written = fileText(folder.path + "/red-lines");
        // The sizes are compared first so the 1 MiB case fails with two numbers, and only the
        // first 600 bytes are printed.
        EXPECT_EQ(expected.size(), written.size());
        EXPECT_TRUE(expected == written) << written.substr(0, 600);
    }
}

// Before each write the file is read again: a car another program wrote
// since is kept, and for the same car the newer figure wins.
TEST(RedLinesFileTest, EachWriteMergesWhatAnotherProgramWroteSince)
{
    Folder folder;
    std::wstring path = folder.wide("red-lines");
    writeText(folder.path + "/red-lines", "outgauge \"XRT\" top=7600\noutgauge \"FBM\" top=9000\n");
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    bool rewritable = false;
    RedLinesProblem problem;
    ASSERT_TRUE(readRedLinesFile(path.c_str(), *table, rewritable, problem));
    // base is the file as this program last saw it, taken before the other program rewrites it.
    std::vector<LearnedCar> base(table->cars, table->cars + table->carCount);

    // Meanwhile another program learned the FBM higher and a new car, and its user set one by hand.
    writeText(folder.path + "/red-lines", "outgauge \"XRT\" top=7600 shift=7000 hand\noutgauge \"FBM\" top=9200\n"
                                          "outgauge \"UF1\" top=6900\n");
    // This one learned the XRT higher (but it is set by hand now), the FBM not, and the XFG.
    std::vector<LearnedCar> ours = {car("outgauge", "XRT", 7800.0f), car("outgauge", "FBM", 9000.0f),
                                    car("outgauge", "XFG", 7100.0f)};
    bool busy = false;
    ASSERT_TRUE(mergeIntoRedLinesFile(path.c_str(), nullptr, *table, ours.data(), 3, base.data(), (int)base.size(),
                                      busy, problem));
    // The hand-set XRT line beats this run's 7800. The FBM is unchanged from base here, so the
    // file's 9200 stays. UF1 is kept, and XFG, new to the file, is appended at the end.
    EXPECT_EQ(header() + "outgauge \"XRT\" top=7600 shift=7000 hand\noutgauge \"FBM\" top=9200\n"
                         "outgauge \"UF1\" top=6900\noutgauge \"XFG\" top=7100\n",
              fileText(folder.path + "/red-lines"));

    // This one's own change since its last write wins over what the file says.
    base = ours;
    // After a write, what was written becomes base. FBM's 9300 now differs from base's 9000, so it
    // counts as this run's change and beats the file's 9200.
    ours[1].topRpm = 9300.0f;
    ASSERT_TRUE(mergeIntoRedLinesFile(path.c_str(), nullptr, *table, ours.data(), 3, base.data(), 3, busy, problem));
    EXPECT_NE(std::string::npos, fileText(folder.path + "/red-lines").find("\noutgauge \"FBM\" top=9300\n"));
}

// A file another program filled to the last car it may hold: a car learned
// here that finds no room is said, and the write is not taken for done.
TEST(RedLinesFileTest, ACarThatFindsNoRoomIsSaidAndNotTakenAsWritten)
{
    Folder folder;
    std::wstring path = folder.wide("red-lines");
    std::string full;
    // The file is filled with LEARNED_CARS distinct cars; the expected message below gives that
    // count as 256.
    for (int i = 0; i < LEARNED_CARS; ++i)
        full += "outgauge \"C" + std::to_string(i) + "\" top=7000\n";
    writeText(folder.path + "/red-lines", full);
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    std::vector<LearnedCar> ours = {car("outgauge", "XRT", 7600.0f)};
    bool busy = false;
    RedLinesProblem problem;
    // With no base, XRT is this run's only car and finds no free slot, so the merge returns false
    // even though the file is still written.
    EXPECT_FALSE(mergeIntoRedLinesFile(path.c_str(), nullptr, *table, ours.data(), 1, nullptr, 0, busy, problem));
    EXPECT_EQ(L"Tachglow: the red lines in " + path + L" hold 256 cars already; 1 learned here are not in it",
              std::wstring(problem.text));
    // The cars already in the file are all written back, down to the last one.
    EXPECT_NE(std::string::npos, fileText(folder.path + "/red-lines").find("outgauge \"C255\" top=7000\n"));
}

TEST(RedLinesFileTest, MessagesNameTheCauseInWords)
{
    Folder folder;
    std::unique_ptr<RedLinesTable> table(new RedLinesTable);
    RedLinesProblem problem;
    bool rewritable = true;
    mkdir((folder.path + "/folder").c_str(), 0755);
    EXPECT_FALSE(readRedLinesFile(folder.wide("folder").c_str(), *table, rewritable, problem));
    // The cause is the system's error text for the failed call, followed by what the program does
    // next. For a read, the file is left alone.
    EXPECT_EQ(L"Tachglow: cannot read the red lines in " + folder.wide("folder") +
                  L": Is a directory; learning goes on, and the file is left as it is",
              std::wstring(problem.text));
    writeText(folder.path + "/blocked", "");
    // A file standing where a folder belongs makes the write fail with the not-a-directory error,
    // and the message says learning continues in memory.
    EXPECT_FALSE(writeRedLinesFile(folder.wide("blocked/red-lines").c_str(), *table, problem));
    EXPECT_EQ(L"Tachglow: cannot write the red lines to " + folder.wide("blocked/red-lines") +
                  L": Not a directory; learning goes on in memory",
              std::wstring(problem.text));
}

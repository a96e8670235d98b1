// The stand-in's named mappings refuse what a shared-memory reader must never
// read: a link, a folder, another name's path, a view longer than the file;
// and a view stays readable for its whole length when its file shrinks.
#include "platform.h"

#include "testworld/testWorld.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class FileMappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/tachglow-mappings-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        root = folder;
        mkdir((root + "/dev").c_str(), 0700);
        mkdir((root + "/dev/shm").c_str(), 0700);
        world.setFileMappingRoot(root);
    }
    void TearDown() override { system(("rm -rf '" + root + "'").c_str()); }

    void writeFile(const std::string& name, size_t size)
    {
        std::string path = root + "/dev/shm/" + name;
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ(0, ftruncate(file, (off_t)size));
        close(file);
    }

    standin::TestWorld world;
    std::string root;
};

TEST_F(FileMappingTest, OpensTheUsersOwnFileAndNothingElse)
{
    writeFile("acpmf_physics", 800);
    ASSERT_EQ(0, symlink((root + "/dev/shm/acpmf_physics").c_str(), (root + "/dev/shm/$pcars2$").c_str()));
    mkdir((root + "/dev/shm/$R3E").c_str(), 0700);
    writeFile("outside", 100);

    struct Case {
        const WCHAR* name;
        bool opens;
        DWORD error;
    } cases[] = {
        {L"Local\\acpmf_physics", true, 0},
        {L"acpmf_physics", true, 0},
        {L"$pcars2$", false, ERROR_ACCESS_DENIED},  // a link is never followed (ELOOP)
        {L"$R3E", false, ERROR_ACCESS_DENIED},      // a folder
        {L"Local\\..\\shm\\outside", false, ERROR_FILE_NOT_FOUND},
        {L"../outside", false, ERROR_FILE_NOT_FOUND},
        {L"", false, ERROR_FILE_NOT_FOUND},
        {L"LMU_Data", false, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0xdeadbeef);
        HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, c.name);
        EXPECT_EQ(c.opens, mapping != nullptr) << (const char*)std::string(c.name, c.name + wcslen(c.name)).c_str();
        if (mapping)
            EXPECT_TRUE(CloseHandle(mapping));
        else
            EXPECT_EQ(c.error, GetLastError());
    }
}

TEST_F(FileMappingTest, AViewIsTheFilesLengthAndReadOnlyUnlessAsked)
{
    writeFile("LMU_Data", 5000);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"LMU_Data");
    ASSERT_NE(nullptr, mapping);
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 5001));
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(nullptr, view);
    MEMORY_BASIC_INFORMATION region;
    ASSERT_EQ(sizeof(region), VirtualQuery(view, &region, sizeof(region)));
    EXPECT_EQ(5000u, region.RegionSize);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_FALSE(CloseHandle(mapping));

    writeFile("empty", 0);
    mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"empty");
    ASSERT_NE(nullptr, mapping);
    EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    CloseHandle(mapping);
}

// A bridge restarting truncates the file under the reader's view: on
// Windows a view never faults, so here the bytes past the new end read 0
// instead of raising SIGBUS; any other SIGBUS still ends the process.
TEST_F(FileMappingTest, AViewOfAFileThatShrinksReadsZerosPastItsEnd)
{
    const size_t size = 3 * 4096 + 100;
    std::string path = root + "/dev/shm/$pcars2$";
    writeFile("$pcars2$", size);
    int file = open(path.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    std::string bytes(size, '\x5a');
    ASSERT_EQ((ssize_t)size, pwrite(file, bytes.data(), size, 0));
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"$pcars2$");
    ASSERT_NE(nullptr, mapping);
    auto view = (const volatile unsigned char*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0x5a, view[size - 1]);

    // Backwards from the end of the view's last page, whose tail past the
    // view a reader may touch too: that tail is the first read.
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t pagesEnd = (size + page - 1) / page * page;
    for (size_t kept : {page + 10, (size_t)0}) {
        ASSERT_EQ(0, ftruncate(file, (off_t)kept));
        size_t nonZero = 0;
        for (size_t i = pagesEnd; i-- > kept;)
            nonZero += view[i] != 0;
        EXPECT_EQ(0u, nonZero) << "kept " << kept;
    }
    close(file);
    EXPECT_TRUE(UnmapViewOfFile((const void*)view));
    CloseHandle(mapping);

    // A file mapped by anyone else than a view stays the process's fault.
    EXPECT_DEATH(
        {
            writeFile("other", 4096);
            int other = open((root + "/dev/shm/other").c_str(), O_RDWR);
            auto mapped = (volatile unsigned char*)mmap(nullptr, 4096, PROT_READ, MAP_SHARED, other, 0);
            ftruncate(other, 0);
            (void)mapped[10];
        },
        "");
}

}  // namespace

#include "linux/sysfsFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace linuxprogram {

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool pathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

namespace {

// sysfs attributes and uevent files are a page at most; anything longer is cut here.
const size_t LONGEST_FILE = 65536;

// The file's bytes, with read(2): a stream would set up the C++ library's
// locale machinery for a few short files, which the program never needs.
std::string readSmallFile(const std::string& path)
{
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    while (text.size() < LONGEST_FILE) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, (size_t)got);
    }
    close(fd);
    return text;
}

}  // namespace

std::string readLine(const std::string& path)
{
    std::string text = readSmallFile(path);
    return text.substr(0, text.find('\n'));
}

std::string ueventValue(const std::string& ueventPath, const std::string& key)
{
    std::string text = readSmallFile(ueventPath);
    std::string prefix = key + "=";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0 && end - start >= prefix.size())
            return text.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return "";
}

std::string baseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

}  // namespace linuxprogram

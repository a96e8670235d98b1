// Reading sysfs the way the wheel backend needs it: a folder's entries in
// order, whether a path is there, the first line of an attribute, and a
// device's uevent keys.
#pragma once

#include <string>
#include <vector>

namespace linuxprogram {

// The names in `folder`, sorted; none when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);
bool pathExists(const std::string& path);
// The file's first line without its newline; empty when it cannot be read.
std::string readLine(const std::string& path);
// The value of KEY=value in a uevent file; empty when absent.
std::string ueventValue(const std::string& ueventPath, const std::string& key);
std::string baseName(const std::string& path);

}  // namespace linuxprogram

// Where the named file mappings are found: the files dev/shm/NAME under this
// folder. "/" (the default) on a real machine; the Linux program sets it to
// the root it was given, so that a test's fake machine has its own /dev/shm.
#pragma once

#include "win32-standin/platform.h"

#include <string>

namespace standin {

void setFileMappingRoot(const std::string& folder);

// The file dev/shm/NAME under that folder for a named object's name
// ("Local\\" dropped), or "" for a name that is not one plain file name
// (empty, a folder's, or reaching out of /dev/shm).
std::string namedObjectPath(LPCWSTR name);

}  // namespace standin

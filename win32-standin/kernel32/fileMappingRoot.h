// Where the named file mappings are found: the files dev/shm/NAME under this
// folder. "/" (the default) on a real machine; the Linux program sets it to
// the root it was given, so that a test's fake machine has its own /dev/shm.
#pragma once

#include <string>

namespace standin {

void setFileMappingRoot(const std::string& folder);

}  // namespace standin

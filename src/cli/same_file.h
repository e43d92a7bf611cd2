// Whether two paths of the command line name one file, however they are
// spelled: the check that keeps a result file from replacing the input or
// another result file.
#pragma once

#include <string>

// True when `a` and `b` name one file: the same text; or, where both exist,
// the same regular file (device and inode, so also through "./", "..", a
// symbolic link or a hard link; a pipe or device is no file that a result
// would replace); or, where one of them does not exist yet, the same place
// once the existing part of each is resolved.
bool same_file(const std::string& a, const std::string& b);

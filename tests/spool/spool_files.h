// Files and bytes the spooler's tests share.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace stamp::spool_test {

bool Exists(const std::string& path);
// The names in a folder, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& dir);
// Position-dependent bytes of all 256 values: a lost, doubled or moved piece shows.
std::string Pattern(size_t n, unsigned seed);

}  // namespace stamp::spool_test

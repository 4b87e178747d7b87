// The inputs a fuzz target keeps in the source tree, for tests that replay them: its seeds
// (fuzz/corpus/TARGET) and the crashers the fuzzer found (fuzz/crashers/TARGET). Each list is
// sorted by path and leaves out hidden files; it is empty when the folder does not exist.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace stamp::test {

std::vector<std::filesystem::path> FuzzSeeds(const std::string& target);
std::vector<std::filesystem::path> FuzzCrashers(const std::string& target);

}  // namespace stamp::test

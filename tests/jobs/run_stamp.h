// Runs the stamp binary named by $STAMP_BIN (ctest sets it) and collects what it printed.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "jobs/temp_dir.h"

namespace stamp::jobs::test {

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

inline CommandRun Stamp(const TempDir& dir, const std::string& arguments) {
  const char* bin = std::getenv("STAMP_BIN");
  const std::string out = dir.Path("stdout"), err = dir.Path("stderr");
  const std::string command = std::string(bin) + " " + arguments + " >" + out + " 2>" + err;
  int status = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

}  // namespace stamp::jobs::test

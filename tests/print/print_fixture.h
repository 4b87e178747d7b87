// Runs `stamp print` (the binary named by $STAMP_BIN) in a temporary folder with its own profile,
// and reads the job back with the job reader.
#pragma once
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "jobs/jobs.h"

namespace stamp::print_test {

struct Result {
  int status = -1;
  std::string out, err;
};

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stamp-print-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) dir_ = made;
  }
  ~Folder() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // Files in the folder other than the profile, its lock, the captured output and `except`.
  int OtherFiles(const std::string& except) const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("win.ini", 0) != 0 && name != "stdout" && name != "stderr" && name != except) ++n;
    }
    return n;
  }
  // Runs stamp with this folder's profile; the arguments are shell words.
  Result Stamp(const std::string& arguments) const {
    const char* bin = std::getenv("STAMP_BIN");
    Result r;
    if (bin == nullptr) {
      ADD_FAILURE() << "STAMP_BIN names the stamp binary (set by ctest)";
      return r;
    }
    const std::string command = std::string(bin) + " --profile " + Path("win.ini") + " " + arguments + " >" +
                                Path("stdout") + " 2>" + Path("stderr");
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Read("stdout");
    r.err = Read("stderr");
    return r;
  }
  // Prints page (a file of this folder) into job.prn.
  Result Print(const std::string& page, const std::string& options = "") const {
    return Stamp("print " + Path(page) + " -o " + Path("job.prn") + " " + options);
  }
  jobs::Job Job(bool rows = true) const {
    jobs::Job job;
    jobs::ReadError error;
    const std::string bytes = Read("job.prn");
    EXPECT_TRUE(jobs::LoadJob(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                              job, error, rows))
        << error.Text();
    return job;
  }

 private:
  std::filesystem::path dir_;
};

// A piece of W x L tenths of a millimetre at a resolution code, for --set.
inline std::string Piece(int code, int width, int length) {
  return "--set PrintQuality=" + std::to_string(code) + " --set PaperType=0 --set PieceWidth=" +
         std::to_string(width) + " --set PieceLength=" + std::to_string(length);
}

}  // namespace stamp::print_test

#include "support/temp_profile.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/kernel/profile_file.h"

namespace stamp::test {

TempProfile::TempProfile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "stamp-profile-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  dir_ = pattern;
  path_ = dir_ + "/win.ini";
  previous_ = host::ProfileFilePath();
  host::UseProfileFile(path_);
  host::TakeProfileError();   // a test starts with no error left from an earlier one
}

TempProfile::~TempProfile() {
  host::UseProfileFile(previous_);
  std::error_code ec;
  // A test may have write-protected the folder or the file; give the permissions back first.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

std::string TempProfile::Read() const {
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void TempProfile::Write(const std::string& text) const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path_);
}

}  // namespace stamp::test

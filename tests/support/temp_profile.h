// A fresh profile for one test: a temporary folder holding the profile path (the file itself is
// not created until written), the profile service pointed at it for the test's life, and the
// folder removed afterwards with everything in it. The previous profile path is restored.
#pragma once
#include <string>

namespace stamp::test {

class TempProfile {
 public:
  TempProfile();
  ~TempProfile();
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;

  const std::string& path() const { return path_; }   // the profile file
  const std::string& dir() const { return dir_; }     // its folder
  // The file's bytes ("" when it does not exist).
  std::string Read() const;
  // Replaces the file's bytes (as a person editing it would).
  void Write(const std::string& text) const;

 private:
  std::string dir_;
  std::string path_;
  std::string previous_;
};

}  // namespace stamp::test

// Tests name it either way.
using stamp::test::TempProfile;

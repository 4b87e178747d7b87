// A profile that cannot be read or written: every write that cannot land returns false and leaves
// an error naming the file and the reason; reads fall back to defaults; nothing crashes and the
// file a person protected is never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/kernel.h"
#include "kernel/profile_helpers.h"
#include "platform/kernel/profile_file.h"
#include "support/temp_profile.h"

namespace {

namespace fs = std::filesystem;

// Tests look for the path and the reason separately, so the wording around them can change without
// breaking a test.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ProfileErrors, MissingFolder) {
  TempProfile profile;
  std::string path = profile.dir() + "/no/such/folder/win.ini";
  host::UseProfileFile(path);
  EXPECT_EQ(host::ProfileReadInt("a", "k", 3), 3);
  EXPECT_EQ(host::TakeProfileError(), "") << "a profile not yet made reads as empty";
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "1"));
  std::string error = host::TakeProfileError();
  EXPECT_TRUE(Contains(error, path)) << error;
  EXPECT_TRUE(Contains(error, "No such file or directory")) << error;
  // The failed write must not have made the missing folders on its way.
  EXPECT_FALSE(fs::exists(profile.dir() + "/no"));
}

TEST(ProfileErrors, ReadOnlyFileIsNotReplaced) {
  TempProfile profile;
  profile.Write("[a]\nk=1\n");
  // Renaming a new file over this one needs permission on the folder only, so the file's own mode
  // would not stop a replacement. The service has to notice the mode and refuse.
  ASSERT_EQ(::chmod(profile.path().c_str(), 0444), 0);
  EXPECT_EQ(host::ProfileReadInt("a", "k", 0), 1) << "a read-only profile still reads";
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "2"));
  std::string error = host::TakeProfileError();
  EXPECT_TRUE(Contains(error, profile.path())) << error;
  EXPECT_TRUE(Contains(error, "read-only")) << error;
  // Deleting a key or section rewrites the file, so both must be refused just like a write.
  EXPECT_FALSE(host::ProfileDeleteKey("a", "k"));
  EXPECT_FALSE(host::ProfileDeleteSection("a"));
  EXPECT_NE(host::TakeProfileError(), "");
  EXPECT_EQ(profile.Read(), "[a]\nk=1\n");
  EXPECT_EQ(host::ProfileReadInt("a", "k", 0), 1);
}

TEST(ProfileErrors, ReadOnlyFolder) {
  TempProfile profile;
  profile.Write("[a]\nk=1\n");
  // Without write permission on the folder no new file can be created in it, although the profile
  // itself is still writable. The mode is put back at the end so that the folder can be cleaned
  // up.
  ASSERT_EQ(::chmod(profile.dir().c_str(), 0555), 0);
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "2"));
  std::string error = host::TakeProfileError();
  EXPECT_TRUE(Contains(error, profile.path())) << error;
  EXPECT_TRUE(Contains(error, "read-only")) << error;
  EXPECT_EQ(host::ProfileReadInt("a", "k", 0), 1);
  ::chmod(profile.dir().c_str(), 0700);
  EXPECT_EQ(profile.Read(), "[a]\nk=1\n");
}

TEST(ProfileErrors, DirectoryInPlaceOfTheFile) {
  TempProfile profile;
  ASSERT_TRUE(fs::create_directory(profile.path()));
  // The default comes back as for a missing file, but here an error is left too, because something
  // is there and cannot be read.
  EXPECT_EQ(host::ProfileReadInt("a", "k", 4), 4);
  std::string readError = host::TakeProfileError();
  EXPECT_TRUE(Contains(readError, profile.path())) << readError;
  EXPECT_TRUE(Contains(readError, "Is a directory")) << readError;
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "1"));
  EXPECT_TRUE(Contains(host::TakeProfileError(), "Is a directory"));
  EXPECT_TRUE(fs::is_directory(profile.path()));
}

TEST(ProfileErrors, FileInPlaceOfTheFolder) {
  TempProfile profile;
  profile.Write("not a folder");
  // The path runs through a regular file. Unlike a folder that does not exist, this is reported on
  // reading as well.
  host::UseProfileFile(profile.path() + "/win.ini");
  EXPECT_EQ(host::ProfileReadInt("a", "k", 4), 4);
  EXPECT_NE(host::TakeProfileError(), "");
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "1"));
  EXPECT_TRUE(Contains(host::TakeProfileError(), profile.path()));
  EXPECT_EQ(profile.Read(), "not a folder");
}

TEST(ProfileErrors, OversizedFileIsRefusedNotReplaced) {
  TempProfile profile;
  // The entry comes first, followed by 9 MiB of filler, 9437192 bytes in all. Reading the default
  // 0 and not 1 shows that the file is refused whole, not parsed up to a limit.
  std::string big = "[a]\nk=1\n" + std::string(9u << 20, 'x');
  profile.Write(big);
  EXPECT_EQ(host::ProfileReadInt("a", "k", 0), 0);
  EXPECT_TRUE(Contains(host::TakeProfileError(), "larger than"));
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "2"));
  EXPECT_NE(host::TakeProfileError(), "");
  EXPECT_EQ(fs::file_size(profile.path()), big.size());
}

TEST(ProfileErrors, NoFileChosen) {
  TempProfile profile;
  host::UseProfileFile("");
  EXPECT_EQ(host::ProfileReadInt("a", "k", 2), 2);
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "1"));
  EXPECT_NE(host::TakeProfileError(), "");
}

TEST(ProfileFiles, WriteKeepsModeLeavesNoTemporaryFiles) {
  TempProfile profile;
  profile.Write("[a]\nk=1\n");
  ASSERT_EQ(::chmod(profile.path().c_str(), 0640), 0);
  // Each value differs from the one before it, so every pass has a real change to store.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(host::ProfileWriteString("a", "k", std::to_string(i).c_str()));
  struct stat st;
  ASSERT_EQ(::stat(profile.path().c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions. If a write puts a new file in
  // place, it must carry the old mode over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(profile.dir()))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before the compare. The lock file is
  // expected to stay beside the profile.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"win.ini", "win.ini.lock"}));
}

TEST(ProfileFiles, LinkedProfileStaysALink) {
  TempProfile profile;
  std::string real = profile.dir() + "/real.ini";
  std::string link = profile.dir() + "/link.ini";
  // The link is made before its target exists, which symlink allows; the first write then creates
  // real.ini.
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  host::UseProfileFile(real);
  ASSERT_TRUE(host::ProfileWriteString("a", "k", "1"));
  host::UseProfileFile(link);
  // Renaming a new file over the link's own path would turn the link into a regular file and leave
  // real.ini without this key. Reading through the real path below shows that the write reached
  // the target and kept the earlier key.
  ASSERT_TRUE(host::ProfileWriteString("a", "n", "2"));
  EXPECT_TRUE(fs::is_symlink(link));
  host::UseProfileFile(real);
  EXPECT_EQ(host::ProfileReadInt("a", "n", 0), 2);
  EXPECT_EQ(host::ProfileReadInt("a", "k", 0), 1);
}

}  // namespace

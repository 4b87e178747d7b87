// Small readers of the profile service for the kernel tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/kernel.h"

namespace stamp::test {

// ReadString's text; checks that the count returned is the text's length.
inline std::string ReadString(const char* section, const char* key, const char* def = "<none>",
                              int size = 256) {
  std::vector<char> buf(size_t(size) + 8, 'X');
  int n = host::ProfileReadString(section, key, def, buf.data(), size);
  EXPECT_EQ(n, int(std::strlen(buf.data())));
  return std::string(buf.data());
}

// The keys ListKeys gives; checks the double NUL at the end.
inline std::vector<std::string> Keys(const char* section, int size = 4096) {
  std::vector<char> buf(size_t(size), 'X');
  int n = host::ProfileListKeys(section, buf.data(), size);
  std::vector<std::string> keys;
  int i = 0;
  while (i < n) {
    keys.emplace_back(buf.data() + i);
    i += int(keys.back().size()) + 1;
  }
  EXPECT_EQ(i, n);
  EXPECT_EQ(buf[size_t(n)], '\0') << "list ends with a second NUL";
  return keys;
}

}  // namespace stamp::test

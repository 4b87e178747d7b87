// Formatted print with the host's 16-bit integer rules and its 1024-byte buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/user.h"

namespace {

// Compares FormatPrint's output with a table of expected texts, then pushes it past the end of its
// buffer and passes it null pointers. Plain integer conversions see the low 16 bits of the
// argument, while the l forms keep 32. The Format helper makes each call and checks the returned
// length and the buffer's end, so those checks also run while the table is being built.
struct FormatCase {
  std::string expected;
  std::string got;
};

// Allocates 16 bytes more than the formatter may use and fills them with X, so a write at index
// 1024 is noticed. Arguments go on to a printf-style call, so strings must be passed as char
// pointers.
template <class... Args>
std::string Format(const char* format, Args... args) {
  std::vector<char> buf(host::kFormatBufferSize + 16, 'X');
  int n = host::FormatPrint(buf.data(), format, args...);
  EXPECT_EQ(n, int(std::strlen(buf.data())));
  EXPECT_EQ(buf[size_t(host::kFormatBufferSize)], 'X') << "nothing past the 1024-byte buffer";
  return std::string(buf.data());
}

TEST(FormatPrint, Conversions) {
  const FormatCase cases[] = {
      {"42", Format("%d", 42)},
      {"-1", Format("%d", 65535)},            // a 16-bit value
      {"-32768", Format("%d", 32768)},
      {"4464", Format("%d", 70000)},           // 70000 wraps to 4464
      {"-5", Format("%i", -5)},
      {"007", Format("%03d", 7)},
      {"-07", Format("%03d", -7)},
      {"1234", Format("%03d", 1234)},
      {"5", Format("%01d", 5)},
      {"0", Format("%01d", 0)},
      {"  7", Format("%3d", 7)},
      {"7  |", Format("%-3d|", 7)},
      {"70000", Format("%ld", 70000L)},
      {"-2147483648", Format("%ld", long(INT32_MIN))},
      {"65535", Format("%u", -1)},
      {"4294967295", Format("%lu", 0xFFFFFFFFUL)},
      {"ff", Format("%x", 255)},
      {"FFFF", Format("%X", -1)},
      {"00ab", Format("%04x", 0xAB)},
      {"1a2b3c", Format("%lx", 0x1A2B3CL)},
      {"Tessan Stamp,LPT1", Format("%s,%s", "Tessan Stamp", "LPT1")},
      {"  ab|ab  ", Format("%4s|%-4s", "ab", "ab")},
      {"", Format("%s", static_cast<const char*>(nullptr))},
      {"x", Format("%c", 'x')},
      {"100%", Format("%d%%", 100)},
      {"\033*b5W", Format("\033*b%dW", 5)},
      {"end", Format("end%")},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatPrint, OutputStopsAt1023Characters) {
  std::string long1(1500, 'a');
  std::string out = Format("%s", long1.c_str());
  EXPECT_EQ(out, std::string(1023, 'a'));
  // 1021 letters leave room for two characters before the NUL, so 12345 is cut to 12 and not
  // dropped whole.
  out = Format("%s%d", std::string(1021, 'b').c_str(), 12345);
  EXPECT_EQ(out, std::string(1021, 'b') + "12");
  out = Format("%2000d", 1);
  EXPECT_EQ(out.size(), 1023u);
  // The padding alone fills the buffer, so the bar after the number never appears. Reading the
  // width must not overflow into a small or negative number.
  out = Format("%99999999999999999999d|", 1);   // a width beyond any int
  EXPECT_EQ(out.size(), 1023u);
}

TEST(FormatPrint, NullArguments) {
  EXPECT_EQ(host::FormatPrint(nullptr, "%d", 1), 0);
  char buf[4] = "abc";
  // A null format still ends the buffer, so the old abc must be gone.
  EXPECT_EQ(host::FormatPrint(buf, nullptr), 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace

// Formatted print with the host's integer widths: %d is a signed 16-bit value, %u unsigned 16-bit,
// the l prefix makes them 32-bit. Arguments arrive promoted to int (or long with l), so the value is
// cut to its width here, the way the host formats it. Output stops at kFormatBufferSize - 1
// characters; the buffer always ends with a NUL.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "host/user.h"

namespace host {
namespace {

struct Out {
  char* buf;
  int len = 0;
  void Put(char c) {
    if (len < kFormatBufferSize - 1) buf[len++] = c;
  }
};

void PutField(Out& out, const char* text, int textLen, int width, bool left, char pad) {
  int fill = width > textLen ? width - textLen : 0;
  if (!left) {
    // Zero padding goes after a sign.
    if (pad == '0' && textLen > 0 && text[0] == '-') {
      out.Put('-');
      ++text;
      --textLen;
    }
    while (fill-- > 0) out.Put(pad);
  }
  for (int i = 0; i < textLen; ++i) out.Put(text[i]);
  if (left)
    while (fill-- > 0) out.Put(' ');
}

int Digits(char* tmp, uint32_t v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char rev[16];
  int n = 0;
  do {
    rev[n++] = digits[v % base];
    v /= base;
  } while (v != 0);
  for (int i = 0; i < n; ++i) tmp[i] = rev[n - 1 - i];
  return n;
}

}  // namespace

int FormatPrint(char* buf, const char* format, ...) {
  if (buf == nullptr) return 0;
  if (format == nullptr) {
    buf[0] = '\0';
    return 0;
  }
  va_list args;
  va_start(args, format);
  Out out{buf};
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    ++p;
    bool left = false;
    char pad = ' ';
    for (; *p == '-' || *p == '0'; ++p) {
      if (*p == '-') left = true; else pad = '0';
    }
    int width = 0;
    // Wider than the buffer means the same as as wide as the buffer; the cap also keeps a long
    // run of digits from overflowing.
    for (; *p >= '0' && *p <= '9'; ++p) {
      width = width * 10 + (*p - '0');
      if (width > kFormatBufferSize) width = kFormatBufferSize;
    }
    bool isLong = false;
    if (*p == 'l') {
      isLong = true;
      ++p;
    }
    char tmp[24];
    int n = 0;
    switch (*p) {
      case 'd':
      case 'i': {
        int32_t v = isLong ? int32_t(va_arg(args, long)) : int16_t(va_arg(args, int));
        uint32_t mag = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
        if (v < 0) tmp[n++] = '-';
        n += Digits(tmp + n, mag, 10, false);
        PutField(out, tmp, n, width, left, pad);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = isLong ? uint32_t(va_arg(args, unsigned long)) : uint16_t(va_arg(args, unsigned));
        n = Digits(tmp, v, *p == 'u' ? 10 : 16, *p == 'X');
        PutField(out, tmp, n, width, left, pad);
        break;
      }
      case 'c':
        tmp[0] = char(va_arg(args, int));
        PutField(out, tmp, 1, width, left, ' ');
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "";
        PutField(out, s, int(strnlen(s, kFormatBufferSize)), width, left, ' ');
        break;
      }
      case '%':
        out.Put('%');
        break;
      case '\0':
        --p;   // a lone % at the end is dropped
        break;
      default:
        out.Put(*p);
        break;
    }
  }
  va_end(args);
  buf[out.len] = '\0';
  return out.len;
}

}  // namespace host

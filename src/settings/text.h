// Bounded text handling for the record's fixed fields and the profile's limited values. Every copy
// into a field keeps at least its last byte for the NUL, so a field is a valid string however long
// the source was.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

namespace stamp {

// Copies at most size - 1 characters of src (null reads as empty) and terminates dst.
inline void CopyBounded(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = 0;
  if (src != nullptr)
    while (n + 1 < size && src[n] != '\0') ++n;
  std::memmove(dst, src != nullptr ? src : "", n);
  dst[n] = '\0';
}

template <size_t N>
inline void CopyField(char (&field)[N], const char* src) {
  CopyBounded(field, N, src);
}

// The text of a field that may arrive without its NUL (a caller's or a stored record).
template <size_t N>
inline std::string FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

template <size_t N>
inline void TerminateField(char (&field)[N]) {
  field[N - 1] = '\0';
}

}  // namespace stamp

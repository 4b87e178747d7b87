// The text of a WIN.INI-format profile as a list of lines, and the edits the profile service makes
// on it. Pure text work: no file, no lock (profile_store does those).
//
// Every line is kept as it was read (its bytes, its CRLF or LF end), so that comments, blank lines,
// unknown lines, order and the spelling of names survive an edit; only the lines an edit touches
// are rewritten. Sections and keys compare without regard to ASCII case, with surrounding blanks
// ignored. Lines before the first section header belong to no section and are never read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host::profile {

enum class LineKind : uint8_t {
  kBlank,     // empty or only blanks
  kComment,   // first non-blank character ';' or '#'
  kSection,   // "[name]"
  kKey,       // "key=value" with a non-empty key
  kOther      // anything else (no "=", an unclosed "[", an empty key): kept, never read
};

struct Line {
  std::string raw;    // the line without its end
  bool crlf = false;  // it ended with "\r\n"
  LineKind kind = LineKind::kBlank;
  std::string name;   // section or key name, blanks trimmed
  std::string value;  // key value, blanks trimmed
};

struct Document {
  std::string bom;          // a UTF-8 byte-order mark the file began with, written back as it was
  std::vector<Line> lines;
  bool crlf = false;        // line end for new lines: the first line's
};

Document Parse(const std::string& text);
std::string Serialize(const Document& doc);

bool NamesEqual(const std::string& a, const char* b);

// The value of key in section: the first such key of the first section of that name, or null.
// Sections that occur more than once are read as one, in file order.
const std::string* FindValue(const Document& doc, const char* section, const char* key);
// The section's keys in file order, each once (the first spelling), keys holding a NUL left out.
std::vector<std::string> ListKeys(const Document& doc, const char* section);

// Edits; each returns true when the document changed.
// SetValue rewrites the first line of the key in place (the key's spelling and the blanks around
// "=" stay) and drops later duplicates of the key in that section, so that the value written is
// the value read and no stale duplicate shows up again when the key is deleted. A new key goes
// after the last key line of the section's first occurrence; a new section at the end.
bool SetValue(Document& doc, const char* section, const char* key, const char* value);
// Removes every line of the key in the section (duplicates included).
bool DeleteKey(Document& doc, const char* section, const char* key);
// Removes every occurrence of the section: its header and its lines, except the comments and blank
// lines just before the next section's header (they are taken to belong to that section).
bool DeleteSection(Document& doc, const char* section);

// The leading decimal number of a value (blanks, an optional sign, digits); text without one reads
// 0. A number beyond the 16-bit range clamps to -32768 or 32767 rather than wrapping: a wrapped
// value could land inside a setting's valid range and slip past repair (65586 would read as 50),
// while a clamped one stays visibly out of range.
int16_t ParseInt(const std::string& value);

// Why a name or value cannot be stored in a line of the file, or null when it can. Line ends and
// NULs would split or cut a line; a key with "=", or one that would read back as a comment or a
// section header, would change what the file says.
const char* RejectSectionName(const char* section);
const char* RejectKeyName(const char* key);
const char* RejectValue(const char* value);

}  // namespace host::profile

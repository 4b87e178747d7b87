// What the profile text model promises for any text, checked by the fuzz target fuzz_profile and
// replayed by the kernel tests over its corpus and crashers: the text written back is the text
// read (a line end added to a last line without one), and a value set, deleted or a section
// removed reads back so from the document and from the text it is written as.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/profile_text.h"

namespace stamp::fuzz {

// An empty string when every promise holds, else the first one broken.
inline std::string CheckProfileText(const uint8_t* data, size_t size) {
  using namespace host::profile;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Document doc = Parse(text);
  const std::string written = Serialize(doc);
  const bool openLast = !text.empty() && text.back() != '\n' && !doc.lines.empty();
  if (written != (openLast ? text + "\n" : text)) return "the text written back differs";
  if (Serialize(Parse(written)) != written) return "a second round trip differs";

  // Names the input uses: its first sections and the first keys of each, as C strings.
  std::vector<std::string> sections;
  for (const Line& line : doc.lines)
    if (line.kind == LineKind::kSection && sections.size() < 2) sections.push_back(line.name.c_str());
  sections.push_back("Fuzz Section");
  for (const std::string& section : sections) {
    if (RejectSectionName(section.c_str()) != nullptr) continue;
    const std::vector<std::string> keys = ListKeys(doc, section.c_str());
    for (const std::string& key : keys)
      if (FindValue(doc, section.c_str(), key.c_str()) == nullptr) return "a listed key is not found";
    std::vector<std::string> probe(keys.begin(), keys.begin() + long(keys.size() < 2 ? keys.size() : 2));
    probe.push_back("FuzzKey");
    for (const std::string& key : probe) {
      if (RejectKeyName(key.c_str()) != nullptr) continue;
      {
        static constexpr const char* kValues[] = {"1", "a b", ""};
        const char* value = kValues[(size + key.size()) % 3];
        Document edited = doc;
        SetValue(edited, section.c_str(), key.c_str(), value);
        const std::string* got = FindValue(edited, section.c_str(), key.c_str());
        if (got == nullptr || *got != value) return "a value set does not read back";
        const Document reread = Parse(Serialize(edited));
        got = FindValue(reread, section.c_str(), key.c_str());
        if (got == nullptr || *got != value) return "a value set does not read back from its text";
      }
      Document removed = doc;
      DeleteKey(removed, section.c_str(), key.c_str());
      if (FindValue(removed, section.c_str(), key.c_str()) != nullptr) return "a deleted key is found";
      if (FindValue(Parse(Serialize(removed)), section.c_str(), key.c_str()) != nullptr)
        return "a deleted key is found in its text";
    }
    Document gone = doc;
    DeleteSection(gone, section.c_str());
    if (!ListKeys(gone, section.c_str()).empty()) return "a deleted section has keys";
    if (!ListKeys(Parse(Serialize(gone)), section.c_str()).empty())
      return "a deleted section has keys in its text";
  }
  return "";
}

}  // namespace stamp::fuzz

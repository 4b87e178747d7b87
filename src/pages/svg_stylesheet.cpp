// SVG style sheets: the <style> elements of a document, the rules they hold, and which rules apply
// to an element.
//
// The subset the drawing programs write, and a little more: type selectors and *, .class, #id,
// attribute selectors ([a], [a=v], [a~=v], [a|=v], [a^=v], [a$=v], [a*=v]), compound selectors
// of these, the descendant (space) and child (>) combinators, selector lists, and !important.
// Rules under at-rules (@media, @font-face, @import ...) are passed over, and so are selectors
// with pseudo-classes or other combinators (+, ~), which no static page can match as a browser
// would.
//
//   text ──► comments out ──► rules {selectors, declarations, order}
//                                   │ indexed by the rightmost compound's id, class or type
//   element ──► candidate rules ──► selector matched right to left ──► (specificity, order)
//
// Bounds: at most kMaxRules rules and kMaxCompounds compounds a selector; matching walks up the
// tree with backtracking for descendant combinators, and all matching in a document shares a
// budget of kMatchSteps steps: a sheet made to take exponential time stops matching (and says so)
// rather than hang the print.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pages/svg_internal.h"

namespace stamp::pages::svg {
namespace {

// Counted per selector, not per block: "a, b { ... }" uses up two.
constexpr size_t kMaxRules = 20000;
constexpr size_t kMaxCompounds = 32;
// One step is one call of Matches. The count runs over the whole life of the sheet and isn't
// renewed for each element.
constexpr long kMatchSteps = 20'000'000;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Only the svg: prefix is taken off, so "svg:path" matches a selector for path while an element
// with another prefix keeps its full name and doesn't.
std::string LocalName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon != nullptr && std::strncmp(name, "svg:", 4) == 0 ? colon + 1 : name;
}

// Bytes from 0x80 up are the parts of multi-byte UTF-8 characters; taking them all keeps such
// names whole without decoding them. The cast matters, as isalnum is undefined for negative
// values.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Advances pos past the name and returns it without its backslashes, so "a\.b" reads as "a.b". The
// result is empty when no name starts at pos, which callers must check.
std::string ReadName(std::string_view s, size_t& pos) {
  std::string out;
  while (pos < s.size()) {
    if (s[pos] == '\\' && pos + 1 < s.size()) {
      out += s[pos + 1];
      pos += 2;
    } else if (IsNameChar(s[pos])) {
      out += s[pos++];
    } else {
      break;
    }
  }
  return out;
}

std::string StripComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      // An unclosed comment swallows the rest of the sheet.
      if (end == std::string_view::npos) break;
      i = end + 2;
      // The space keeps what stood on either side of the comment apart, so that two names don't
      // run together into one.
      out += ' ';
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Parses one selector; false for one that is not read (it then matches nothing).
bool ParseSelector(std::string_view text, Selector& out) {
  // Each turn of the loop reads one compound, stored left to right with the combinator that joins
  // it to the one before. "g > .a b" gives g with None, .a with Child and b with Descendant.
  out = Selector{};
  size_t pos = 0;
  size_t ids = 0, classes = 0, types = 0;
  Selector::Combinator pending = Selector::Combinator::None;
  while (true) {
    // Comparing with this position later shows whether white space was passed, and white space
    // alone is the descendant combinator.
    const size_t before = pos;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) break;
    if (!out.compounds.empty()) {
      if (text[pos] == '>') {
        pending = Selector::Combinator::Child;
        ++pos;
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
      } else if (text[pos] == '+' || text[pos] == '~') {
        return false;
      } else if (pos > before) {
        pending = Selector::Combinator::Descendant;
      } else {
        return false;
      }
    }
    Compound c;
    c.combinator = pending;
    // Tells "*", which leaves the compound empty but valid, from nothing at all. A leading or
    // trailing ">" has no compound beside it and is refused through this.
    bool any = false;
    if (pos < text.size() && text[pos] == '*') {
      ++pos;
      any = true;
    } else if (pos < text.size() && IsNameChar(text[pos])) {
      c.type = ReadName(text, pos);
      if (c.type.rfind("svg|", 0) == 0) c.type = c.type.substr(4);
      any = true;
    }
    while (pos < text.size()) {
      const char k = text[pos];
      if (k == '.' || k == '#') {
        ++pos;
        const std::string name = ReadName(text, pos);
        if (name.empty()) return false;
        (k == '.' ? c.classes.push_back(name) : c.ids.push_back(name));
      } else if (k == '[') {
        const size_t close = text.find(']', pos);
        if (close == std::string_view::npos) return false;
        std::string_view inside = Trim(text.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        AttributeTest t;
        const size_t eq = inside.find('=');
        // A bare name tests only that the attribute is present; '?' is the mark for that.
        if (eq == std::string_view::npos) {
          t.name = std::string(Trim(inside));
          t.op = '?';
        } else {
          std::string_view name = inside.substr(0, eq);
          t.op = '=';
          // The operator's first character stands just before the equals sign: in "href^=x" the
          // name part is "href^", which splits into the operator '^' and the name "href".
          if (!name.empty() && std::strchr("~|^$*", name.back()) != nullptr) {
            t.op = name.back();
            name.remove_suffix(1);
          }
          t.name = std::string(Trim(name));
          std::string_view value = Trim(inside.substr(eq + 1));
          if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
          t.value = std::string(value);
        }
        if (t.name.empty()) return false;
        c.attributes.push_back(std::move(t));
      } else {
        break;
      }
      any = true;
    }
    if (!any) return false;
    if (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '>')
      return false;   // a pseudo-class, or something else not read
    // Matches recurses once per compound, so this limit also bounds its depth.
    if (out.compounds.size() >= kMaxCompounds) return false;
    ids += c.ids.size();
    // Attribute tests weigh as much as classes, as CSS has it, and "*" adds nothing.
    classes += c.classes.size() + c.attributes.size();
    types += c.type.empty() ? 0 : 1;
    out.compounds.push_back(std::move(c));
    pending = Selector::Combinator::None;
  }
  // Each count kept to its ten bits, so that no count spills into the next.
  auto bits = [](size_t n) { return uint32_t(std::min<size_t>(n, 1023)); };
  // Packing the counts lets one integer comparison rank selectors: "#a .b c" gives 1 << 20 | 1 <<
  // 10 | 1 = 1049601, above any number of classes without an id.
  out.specificity = bits(ids) << 20 | bits(classes) << 10 | bits(types);
  // Empty text is refused too, so selectors accepted here have at least one compound, which Add
  // and MatchingRules rely on when they take the last.
  return !out.compounds.empty();
}

// Compares whole words, so "big" is not found in "bigger". An empty word matches nothing.
bool HasWord(std::string_view list, std::string_view word) {
  size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && std::isspace(static_cast<unsigned char>(list[pos]))) ++pos;
    size_t end = pos;
    while (end < list.size() && !std::isspace(static_cast<unsigned char>(list[end]))) ++end;
    if (end > pos && list.substr(pos, end - pos) == word) return true;
    pos = end;
  }
  return false;
}

bool AttributeHolds(const pugi::xml_node& node, const AttributeTest& t) {
  const pugi::xml_attribute a = node.attribute(t.name.c_str());
  if (!a) return false;
  const std::string_view v = a.value();
  switch (t.op) {
    case '?': return true;
    case '=': return v == t.value;
    case '~': return HasWord(v, t.value);
    // "en" holds for "en" and "en-GB" but not for "english", as the character after the prefix
    // must be a hyphen.
    case '|': return v == t.value || (v.size() > t.value.size() && v.substr(0, t.value.size()) == t.value && v[t.value.size()] == '-');
    // An empty string is a prefix, suffix and part of every value; the empty test here and in the
    // next two cases makes such a selector match nothing, as CSS asks.
    case '^': return !t.value.empty() && v.substr(0, t.value.size()) == t.value;
    case '$': return !t.value.empty() && v.size() >= t.value.size() && v.substr(v.size() - t.value.size()) == t.value;
    case '*': return !t.value.empty() && v.find(t.value) != std::string_view::npos;
    default: return false;
  }
}

}  // namespace

bool StyleSheet::CompoundMatches(const Compound& c, const pugi::xml_node& node) const {
  // The child combinator passes on a parent without looking at it, and above the root element that
  // is the document node, which must not match even "*".
  if (node.type() != pugi::node_element) return false;
  if (!c.type.empty() && LocalName(node.name()) != c.type) return false;
  for (const std::string& id : c.ids)
    if (id != node.attribute("id").as_string()) return false;
  if (!c.classes.empty()) {
    const std::string_view cls = node.attribute("class").as_string();
    for (const std::string& name : c.classes)
      if (!HasWord(cls, name)) return false;
  }
  for (const AttributeTest& t : c.attributes)
    if (!AttributeHolds(node, t)) return false;
  return true;
}

// Compound i (from the right) matched at node: do those left of it match above it?
bool StyleSheet::Matches(const Selector& s, size_t i, const pugi::xml_node& node) const {
  // Once the budget is below zero each call fails at once, so the recursion unwinds quickly.
  // MatchingRules reads the sign to tell a spent budget from a plain mismatch.
  if (--budget_ < 0) return false;
  if (!CompoundMatches(s.compounds[i], node)) return false;
  if (i == 0) return true;
  const Selector::Combinator how = s.compounds[i].combinator;
  if (how == Selector::Combinator::Child) return Matches(s, i - 1, node.parent());
  // Trying only the nearest match would be wrong. For "a > b c" on a, b, b, c nested in that
  // order, the inner b fits but its parent is not a; going on to the outer b finds the match.
  for (pugi::xml_node up = node.parent(); up && up.type() == pugi::node_element; up = up.parent()) {
    if (Matches(s, i - 1, up)) return true;
    if (budget_ < 0) return false;
  }
  return false;
}

void StyleSheet::Add(std::string_view text) {
  // The views cut below point into this local string, so whatever is kept in a rule has to be
  // copied out before Add returns.
  const std::string css = StripComments(text);
  size_t pos = 0;
  while (pos < css.size() && rules_.size() < kMaxRules) {
    while (pos < css.size() && std::isspace(static_cast<unsigned char>(css[pos]))) ++pos;
    if (pos >= css.size()) break;
    if (css[pos] == '@') {
      // An at-rule: to its semicolon, or over its block (nested blocks included).
      size_t i = pos;
      while (i < css.size() && css[i] != ';' && css[i] != '{') ++i;
      if (i < css.size() && css[i] == '{') {
        // The depth finds the brace that closes the at-rule itself: "@media x { a { } }" goes 1,
        // 2, 1, 0 and stops there.
        int depth = 0;
        for (; i < css.size(); ++i) {
          if (css[i] == '{') ++depth;
          if (css[i] == '}' && --depth == 0) break;
        }
      }
      pos = i + 1;
      continue;
    }
    const size_t open = css.find('{', pos);
    if (open == std::string::npos) break;
    const size_t close = css.find('}', open);
    const std::string_view selectors = std::string_view(css).substr(pos, open - pos);
    const std::string_view body =
        std::string_view(css).substr(open + 1, (close == std::string::npos ? css.size() : close) - open - 1);
    // A last block without its closing brace is read to the end of the sheet.
    pos = close == std::string::npos ? css.size() : close + 1;
    std::vector<Declaration> declarations = ParseDeclarations(body);
    if (declarations.empty()) continue;
    // The selectors of a list share one set of declarations, so a long list doesn't multiply them.
    const auto shared = std::make_shared<const std::vector<Declaration>>(std::move(declarations));
    size_t start = 0;
    while (start <= selectors.size() && rules_.size() < kMaxRules) {
      size_t comma = selectors.find(',', start);
      if (comma == std::string_view::npos) comma = selectors.size();
      Rule rule;
      if (ParseSelector(Trim(selectors.substr(start, comma - start)), rule.selector)) {
        rule.declarations = shared;
        // Numbering by position in rules_ carries on across calls, so rules of a later style
        // element rank as later.
        rule.order = rules_.size();
        const Compound& key = rule.selector.compounds.back();
        const size_t index = rules_.size();
        rules_.push_back(std::move(rule));
        // The rightmost compound must match the element itself, so filing the rule under one of
        // its ids, classes or its type is enough for MatchingRules to find it. The id is preferred
        // as the narrowest key. key still refers to the compound after the move, since moving a
        // vector hands over its elements in place.
        if (!key.ids.empty()) byId_[key.ids.front()].push_back(index);
        else if (!key.classes.empty()) byClass_[key.classes.front()].push_back(index);
        else if (!key.type.empty()) byType_[key.type].push_back(index);
        else universal_.push_back(index);
      } else {
        ++unread_;
      }
      start = comma + 1;
    }
  }
}

void StyleSheet::Collect(const pugi::xml_node& root) {
  for (pugi::xml_node node = root; node; node = NextInDocument(node, root)) {
    if (node.type() == pugi::node_element && LocalName(node.name()) == "style") {
      const std::string_view type = node.attribute("type").as_string("text/css");
      // A missing or empty type counts as CSS; sheets in another language are passed over.
      if (type.empty() || type == "text/css") {
        std::string text;
        // The pieces are joined before parsing, because a rule may run from plain text into a
        // CDATA section.
        for (const pugi::xml_node& child : node.children())
          if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
        Add(text);
      }
    }
  }
}

// The pointers returned point into rules_, so a later Add can invalidate them; ComputeStyle uses
// them at once.
std::vector<const StyleSheet::Rule*> StyleSheet::MatchingRules(const pugi::xml_node& node) const {
  std::vector<const Rule*> out;
  if (rules_.empty()) return out;
  std::vector<size_t> candidates = universal_;
  auto add = [&](const std::unordered_map<std::string, std::vector<size_t>>& index, const std::string& key) {
    const auto it = index.find(key);
    if (it != index.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
  };
  if (const pugi::xml_attribute id = node.attribute("id")) add(byId_, id.value());
  const std::string_view cls = node.attribute("class").as_string();
  for (size_t pos = 0; pos < cls.size();) {
    while (pos < cls.size() && std::isspace(static_cast<unsigned char>(cls[pos]))) ++pos;
    size_t end = pos;
    while (end < cls.size() && !std::isspace(static_cast<unsigned char>(cls[end]))) ++end;
    if (end > pos) add(byClass_, std::string(cls.substr(pos, end - pos)));
    pos = end;
  }
  add(byType_, LocalName(node.name()));
  std::sort(candidates.begin(), candidates.end());
  // A class named twice on the element adds the same rules twice, and duplicates must be
  // neighbours for unique to remove them. The sort also puts candidates in sheet order, so a
  // budget that runs out costs the later rules.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (size_t i : candidates) {
    if (budget_ < 0) {
      exhausted_ = true;
      break;
    }
    const Rule& rule = rules_[i];
    if (Matches(rule.selector, rule.selector.compounds.size() - 1, node)) out.push_back(&rule);
  }
  // The last candidate may have spent the budget, after the test inside the loop.
  if (budget_ < 0) exhausted_ = true;
  // Weakest first, since ComputeStyle lets the last one applied win: "path" at 1 comes before ".a"
  // at 1024 even if written after it. Equal specificities fall back on sheet order.
  std::stable_sort(out.begin(), out.end(), [](const Rule* a, const Rule* b) {
    return a->selector.specificity != b->selector.specificity ? a->selector.specificity < b->selector.specificity
                                                              : a->order < b->order;
  });
  return out;
}

StyleSheet::StyleSheet() : budget_(kMatchSteps) {}

// Serves both the blocks of a sheet and the style attribute. Pieces without a colon or a name are
// dropped, and only the first colon separates, so a value may contain others.
std::vector<Declaration> ParseDeclarations(std::string_view text) {
  std::vector<Declaration> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view decl = text.substr(pos, end - pos);
    const size_t colon = decl.find(':');
    if (colon != std::string_view::npos) {
      std::string name(Trim(decl.substr(0, colon)));
      // Names are lower-cased because Apply compares them with lower-case literals. Values keep
      // their case for ids and font names.
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = Trim(decl.substr(colon + 1));
      bool important = false;
      // "red !important" becomes the value "red" with the flag set; ComputeStyle uses the flag to
      // split sheet declarations into its two passes.
      const size_t bang = value.find("!important");
      if (bang != std::string_view::npos) {
        important = true;
        value = Trim(value.substr(0, bang));
      }
      if (!name.empty()) out.push_back(Declaration{std::move(name), std::string(value), important});
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace stamp::pages::svg

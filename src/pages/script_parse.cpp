// The page script: one call a line, read whole before anything is drawn, so a fault anywhere is
// reported (as "PAGE:LINE:COL: message") before a job exists.
//
//   pen solid|dash|dot|dashdot|dashdotdot|null WIDTH COLOUR
//   brush solid COLOUR | brush hatch 0..5 COLOUR | brush hollow
//   rop2 1..16
//   polyline X Y X Y ...          rectangle X0 Y0 X1 Y1        ellipse X0 Y0 X1 Y1
//   polygon alt|wind X Y X Y ...  pixel X Y COLOUR
//   text X Y SIZE "TEXT" [FACE]   image X Y W H FILE
//
// Tokens: words, decimal integers, colours #RRGGBB, strings in double quotes with \" and \\. A '#'
// that begins a line, or a token that is no colour, starts a comment. Columns count bytes from 1.
#include <algorithm>
#include <cctype>
#include <map>

#include "pages/pages.h"

namespace stamp::pages {
namespace {

// The column is that of the token's first byte, which for a string is its opening quote. A colour
// token also keeps its text as written, so that messages can show it.
struct Token {
  enum class Kind { Word, Colour, String } kind;
  std::string text;      // the word, or the string's contents (UTF-8)
  int column = 0;
  host::COLORREF colour = 0;
};

// Holds only a column and a message; ParsePageScript puts the script's name and the line number in
// front.
struct Failure {
  int column;
  std::string message;
};

// The cast matters because isxdigit is undefined for negative values, which UTF-8 bytes become
// where char is signed.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// commentAt: the column where a comment begins (0 when the line has none).
bool Tokenize(const std::string& line, std::vector<Token>& out, int& commentAt, Failure& fail) {
  commentAt = 0;
  size_t i = 0;
  const size_t n = line.size();
  // The carriage return counts as a space, so lines ending in CR LF parse like those ending in LF.
  auto space = [&](size_t k) { return line[k] == ' ' || line[k] == '\t' || line[k] == '\r'; };
  while (i < n && space(i)) ++i;
  // This test comes before the colour test, so a line that begins with #FF0000 is a comment too.
  if (i < n && line[i] == '#') {   // a comment line
    commentAt = int(i) + 1;
    return true;
  }
  while (i < n) {
    while (i < n && space(i)) ++i;
    if (i >= n) break;
    const int column = int(i) + 1;
    if (line[i] == '#') {
      // A colour is exactly six hex digits followed by a space or the line's end: #FF8000 is one,
      // while #FF80 and #FF80001 start comments. The length is tested first, which keeps the
      // iterators inside the line.
      const bool colour = i + 7 <= n && std::all_of(line.begin() + std::ptrdiff_t(i) + 1,
                                                    line.begin() + std::ptrdiff_t(i) + 7, IsHex) &&
                          (i + 7 == n || space(i + 7));
      if (!colour) {   // the rest of the line is a comment
        commentAt = column;
        break;
      }
      // The six digits are already checked, so stoul cannot throw. For #FF8000 the shifts and
      // casts give 255, 128 and 0.
      const unsigned long rgb = std::stoul(line.substr(i + 1, 6), nullptr, 16);
      out.push_back(Token{Token::Kind::Colour, line.substr(i, 7), column,
                          host::Rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb))});
      i += 7;
      continue;
    }
    if (line[i] == '"') {
      std::string text;
      size_t k = i + 1;
      bool closed = false;
      while (k < n) {
        if (line[k] == '"') {
          closed = true;
          ++k;
          break;
        }
        if (line[k] == '\\') {
          // A backslash that is the last byte of the line also fails here, with the column of the
          // backslash itself.
          if (k + 1 < n && (line[k + 1] == '"' || line[k + 1] == '\\')) {
            text += line[k + 1];
            k += 2;
            continue;
          }
          fail = Failure{int(k) + 1, "unknown escape in a string (only \\\" and \\\\ are known)"};
          return false;
        }
        // Every other byte is copied as it stands, so spaces and '#' are plain text inside quotes.
        text += line[k++];
      }
      if (!closed) {
        // The caller passes one line at a time, so a string cannot run on to the next; the fault
        // is placed at the opening quote.
        fail = Failure{column, "the string has no closing quote"};
        return false;
      }
      // Without this check "a"b would quietly become two tokens.
      if (k < n && !space(k)) {
        fail = Failure{int(k) + 1, "expected a space after the string"};
        return false;
      }
      out.push_back(Token{Token::Kind::String, text, column, 0});
      i = k;
      continue;
    }
    // A word ends only at a space, so a '#' or a quote in its middle belongs to it: pic#1.png is
    // one word.
    size_t k = i;
    while (k < n && !space(k)) ++k;
    out.push_back(Token{Token::Kind::Word, line.substr(i, k - i), column, 0});
    i = k;
  }
  return true;
}

// Reads the arguments of one call.
class Args {
 public:
  // The tokens are held by reference and must outlive this object. endColumn is where a missing
  // argument is reported.
  Args(const std::vector<Token>& tokens, int endColumn) : t_(tokens), end_(endColumn) {}
  bool More() const { return at_ < t_.size(); }
  int Column() const { return More() ? t_[at_].column : end_; }

  // Both limits are inclusive. On failure out is left alone and the cursor stays on the offending
  // token; only success moves it on, as in the other readers below.
  bool Number(int32_t lo, int32_t hi, const char* what, int32_t& out, Failure& fail) {
    if (!More()) return Missing(what, fail);
    const Token& tk = t_[at_];
    const std::string& s = tk.text;
    // An optional sign and then at least one digit. The last size test is what refuses a lone "-",
    // because all_of is true for an empty range.
    const bool digits = tk.kind == Token::Kind::Word && !s.empty() &&
                        std::all_of(s.begin() + (s[0] == '-' || s[0] == '+' ? 1 : 0), s.end(),
                                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
                        s.size() > size_t(s[0] == '-' || s[0] == '+' ? 1 : 0);
    if (!digits) {
      fail = Failure{tk.column, std::string("expected ") + what + " (a whole number), found '" + Shown(tk) + "'"};
      return false;
    }
    long long v = 0;
    // Anything over 12 characters, sign and leading zeros included, is refused before stoll, which
    // could otherwise throw on overflow. Twelve characters always fit in a long long.
    const bool big = s.size() > 12;
    if (!big) v = std::stoll(s);
    if (big || v < lo || v > hi) {
      fail = Failure{tk.column, std::string(what) + " " + s + " is out of range (" + std::to_string(lo) + " to " +
                                    std::to_string(hi) + ")"};
      return false;
    }
    out = int32_t(v);
    ++at_;
    return true;
  }

  // A malformed colour does not arrive as a token, since Tokenize takes it for a comment. So "pen
  // solid 1 #12" is reported as a missing colour at column 13, where the '#' stands.
  bool Colour(host::COLORREF& out, Failure& fail) {
    if (!More()) return Missing("a colour #RRGGBB", fail);
    const Token& tk = t_[at_];
    if (tk.kind != Token::Kind::Colour) {
      fail = Failure{tk.column, "expected a colour #RRGGBB, found '" + Shown(tk) + "'"};
      return false;
    }
    out = tk.colour;
    ++at_;
    return true;
  }

  // One of the words, by index.
  bool Choice(const std::vector<const char*>& words, const char* what, int& out, Failure& fail) {
    // The result is the position in the list, so callers depend on the order in which they give
    // the words. A quoted word does not match.
    if (!More()) return Missing(what, fail);
    const Token& tk = t_[at_];
    for (size_t i = 0; i < words.size(); ++i)
      if (tk.kind == Token::Kind::Word && tk.text == words[i]) {
        out = int(i);
        ++at_;
        return true;
      }
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) list += std::string(i ? "|" : "") + words[i];
    fail = Failure{tk.column, std::string("expected ") + what + " (" + list + "), found '" + Shown(tk) + "'"};
    return false;
  }

  // The column goes back to the caller so that it can point at a place inside the string.
  bool String(const char* what, std::string& out, int& column, Failure& fail) {
    if (!More()) return Missing(what, fail);
    const Token& tk = t_[at_];
    if (tk.kind != Token::Kind::String) {
      fail = Failure{tk.column, std::string("expected ") + what + " in double quotes, found '" + Shown(tk) + "'"};
      return false;
    }
    out = tk.text;
    column = tk.column;
    ++at_;
    return true;
  }

  // A word or a quoted string.
  bool Name(const char* what, std::string& out, int& column, Failure& fail) {
    if (!More()) return Missing(what, fail);
    const Token& tk = t_[at_];
    // Only a colour is refused. A name that contains spaces has to be quoted, because Tokenize
    // splits words at them.
    if (tk.kind == Token::Kind::Colour) {
      fail = Failure{tk.column, std::string("expected ") + what + ", found '" + Shown(tk) + "'"};
      return false;
    }
    out = tk.text;
    column = tk.column;
    ++at_;
    return true;
  }

  // Called once a call's own arguments are read, so that a leftover token is an error and not
  // silently ignored.
  bool End(Failure& fail) {
    if (!More()) return true;
    fail = Failure{t_[at_].column, "unexpected '" + Shown(t_[at_]) + "' after the call's arguments"};
    return false;
  }

 private:
  static std::string Shown(const Token& tk) { return tk.kind == Token::Kind::String ? "\"" + tk.text + "\"" : tk.text; }
  // Returns false in every case, so a reader can return its result directly.
  bool Missing(const char* what, Failure& fail) {
    fail = Failure{end_, std::string("expected ") + what + " at the end of the line"};
    return false;
  }
  const std::vector<Token>& t_;
  // Starts at 1 because token 0 is the name of the call.
  size_t at_ = 1;
  int end_;
};

// The range of a signed 16-bit integer, used for coordinates; kMax also bounds pen widths and
// image sizes.
constexpr int32_t kMin = -32768, kMax = 32767;

// Reads pairs until the tokens run out, so it has to be the last reader of a call. An odd count
// fails on the missing half: "polyline 0 0 5" is told that a y coordinate is expected.
bool Points(Args& a, size_t minimum, std::vector<int32_t>& out, Failure& fail) {
  while (a.More()) {
    int32_t x, y;
    if (!a.Number(kMin, kMax, "an x coordinate", x, fail)) return false;
    if (!a.Number(kMin, kMax, "a y coordinate", y, fail)) return false;
    out.push_back(x);
    out.push_back(y);
  }
  if (out.size() / 2 < minimum) {
    fail = Failure{a.Column(), "expected at least " + std::to_string(minimum) + " points (X Y pairs)"};
    return false;
  }
  return true;
}

// tokens must not be empty. On failure call may be partly filled, and the caller drops it. The
// order in which numbers are stored is the order in which DrawPageScript indexes them.
bool ParseCall(const std::vector<Token>& tokens, int endColumn, const std::string& baseDir, ScriptCall& call,
               Failure& fail) {
  using Op = ScriptCall::Op;
  const Token& head = tokens[0];
  if (head.kind != Token::Kind::Word) {
    fail = Failure{head.column, "expected a call (pen, brush, rop2, polyline, rectangle, polygon, ellipse, "
                                "pixel, text, image)"};
    return false;
  }
  static const std::map<std::string, Op> kOps = {
      {"pen", Op::Pen},         {"brush", Op::Brush},     {"rop2", Op::Rop2},   {"polyline", Op::Polyline},
      {"rectangle", Op::Rectangle}, {"polygon", Op::Polygon}, {"ellipse", Op::Ellipse},
      {"pixel", Op::Pixel},     {"text", Op::Text},       {"image", Op::Image}};
  // The lookup is case-sensitive, so "Pen" is an unknown call.
  const auto it = kOps.find(head.text);
  if (it == kOps.end()) {
    fail = Failure{head.column, "unknown call '" + head.text + "'"};
    return false;
  }
  call.op = it->second;
  Args a(tokens, endColumn);
  int32_t v;
  switch (call.op) {
    case Op::Pen: {
      int style;
      if (!a.Choice({"solid", "dash", "dot", "dashdot", "dashdotdot", "null"}, "a pen style", style, fail)) return false;
      // The index is the style itself and DrawPageScript hands it to CreatePen unchanged, so the
      // words above must stay in the order of the pen style numbers.
      call.style = uint16_t(style);
      if (!a.Number(0, kMax, "a pen width", v, fail)) return false;
      call.numbers = {v};
      if (!a.Colour(call.colour, fail)) return false;
      break;
    }
    case Op::Brush: {
      int style;
      if (!a.Choice({"solid", "hatch", "hollow"}, "a brush style", style, fail)) return false;
      call.style = style == 0 ? host::BS_SOLID : style == 1 ? host::BS_HATCHED : host::BS_HOLLOW;
      if (style == 1) {
        if (!a.Number(0, 5, "a hatch style", v, fail)) return false;
        call.hatch = int16_t(v);
      }
      // A hollow brush takes no colour; one written after it is left for End to refuse.
      if (style != 2 && !a.Colour(call.colour, fail)) return false;
      break;
    }
    case Op::Rop2:
      if (!a.Number(1, 16, "a raster operation", v, fail)) return false;
      call.numbers = {v};
      break;
    case Op::Polyline:
      if (!Points(a, 2, call.numbers, fail)) return false;
      break;
    case Op::Polygon: {
      int rule;
      if (!a.Choice({"alt", "wind"}, "a fill rule", rule, fail)) return false;
      call.style = uint16_t(rule == 0 ? host::dc::ALTERNATE : host::dc::WINDING);
      if (!Points(a, 3, call.numbers, fail)) return false;
      break;
    }
    case Op::Rectangle:
    case Op::Ellipse:
      // The corners are stored as written, with no swap when x0 is greater than x1.
      for (const char* what : {"x0", "y0", "x1", "y1"}) {
        if (!a.Number(kMin, kMax, what, v, fail)) return false;
        call.numbers.push_back(v);
      }
      break;
    case Op::Pixel:
      for (const char* what : {"an x coordinate", "a y coordinate"}) {
        if (!a.Number(kMin, kMax, what, v, fail)) return false;
        call.numbers.push_back(v);
      }
      if (!a.Colour(call.colour, fail)) return false;
      break;
    case Op::Text: {
      for (const char* what : {"an x coordinate", "a y coordinate"}) {
        if (!a.Number(kMin, kMax, what, v, fail)) return false;
        call.numbers.push_back(v);
      }
      if (!a.Number(1, 8192, "a text size", v, fail)) return false;
      call.numbers.push_back(v);
      std::string utf8;
      int column;
      if (!a.String("the text", utf8, column, fail)) return false;
      size_t bad = 0;
      if (!Utf8ToCp1252(utf8, call.text, bad)) {
        // One column skips the opening quote and bad counts on from there: with the quote at
        // column 12 and bad at 3, the fault is at column 16.
        fail = Failure{column + 1 + int(bad), "a character of the text is not in the Windows-1252 code page"};
        return false;
      }
      // The face is optional; without it call.face keeps its initial value.
      if (a.More() && !a.Name("a font face", call.face, column, fail)) return false;
      break;
    }
    case Op::Image: {
      for (const char* what : {"an x coordinate", "a y coordinate"}) {
        if (!a.Number(kMin, kMax, what, v, fail)) return false;
        call.numbers.push_back(v);
      }
      for (const char* what : {"a width", "a height"}) {
        if (!a.Number(1, kMax, what, v, fail)) return false;
        call.numbers.push_back(v);
      }
      std::string file;
      int column;
      if (!a.Name("an image file", file, column, fail)) return false;
      // A name that starts with '/' is used as it is, and so is any name when baseDir is empty.
      // Otherwise "a.png" with the base "jobs" becomes "jobs/a.png".
      const std::string path = (!file.empty() && file[0] == '/') || baseDir.empty() ? file : baseDir + "/" + file;
      std::vector<uint8_t> bytes;
      std::string why;
      Image image;
      // The picture is read during parsing, so a missing or unreadable file stops the script
      // before anything is drawn. The second call runs only if the first succeeded, and why comes
      // from the one that failed.
      if (!ReadWholeFile(path, bytes, why) || !ReadImage(bytes, image, why)) {
        fail = Failure{column, "image " + file + ": " + why};
        return false;
      }
      // Only the pixels are kept; the resolution of the file plays no part, since W and H set the
      // drawn size.
      call.image = image.dib;
      break;
    }
  }
  return a.End(fail);
}

}  // namespace

// Stops at the first fault and returns false; out may then still hold the calls of the lines
// before it.
bool ParsePageScript(const std::string& text, const std::string& name, const std::string& baseDir, Script& out,
                     std::string& error) {
  out.calls.clear();
  size_t start = 0;
  int lineNumber = 0;
  // The comparison includes equality, so empty text, or the stretch after a final newline, is read
  // once as an empty line, which adds no call.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    ++lineNumber;
    std::vector<Token> tokens;
    Failure fail{0, ""};
    int commentAt = 0;
    if (!Tokenize(line, tokens, commentAt, fail)) {
      error = name + ":" + std::to_string(lineNumber) + ":" + std::to_string(fail.column) + ": " + fail.message;
      return false;
    }
    // Blank and comment lines yield no call but have already been counted, so later line numbers
    // stay right.
    if (!tokens.empty()) {
      ScriptCall call;
      call.line = lineNumber;
      // A line's end, for arguments that are missing: just after its last character, or where
      // its comment begins.
      size_t last = commentAt != 0 ? size_t(commentAt - 1) : line.size();
      while (last > 0 && (line[last - 1] == ' ' || line[last - 1] == '\t' || line[last - 1] == '\r')) --last;
      // This end is a column and hides the outer end, which is a byte offset. For "rop2" with two
      // trailing spaces, last is trimmed to 4 and a missing argument is reported at column 5.
      const int end = commentAt != 0 ? commentAt : int(last) + 1;
      if (!ParseCall(tokens, end, baseDir, call, fail)) {
        error = name + ":" + std::to_string(lineNumber) + ":" + std::to_string(fail.column) + ": " + fail.message;
        return false;
      }
      out.calls.push_back(std::move(call));
    }
    // The last line has no newline after it, so the loop must leave here; otherwise the next start
    // would be one past the newline.
    if (end == text.size()) break;
    start = end + 1;
  }
  return true;
}

}  // namespace stamp::pages

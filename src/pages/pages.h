// Page readers: a page file becomes calls on a device context.
//
//   file ──► kind by content ──► page script │ PNG │ BMP │ (EMF, WMF, SVG, PDF: another reader)
//                                    │
//                                    ▼
//              page options: --fit, --mirror (base transform), then --cut and --fence
//              rectangles around what was drawn, put before it on the page list
//
// Every error is one line "PAGE: message" (a page script's "PAGE:LINE:COL: message"), PAGE being
// the path as given.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/dc/dc.h"

namespace stamp::pages {

enum class PageKind { Script, Png, Bmp, Emf, Wmf, Svg, Pdf, Unknown };

// By the first bytes: the PNG signature, "BM", an EMF header record (type 1, " EMF" at offset
// 40), a placeable WMF key 0x9AC6CDD7 or a plain WMF header, "<svg" or "<?xml", "%PDF-"; else a page
// script when the name ends in ".page" (any case).
PageKind DetectPageKind(const std::string& path, const std::vector<uint8_t>& head);
const char* PageKindName(PageKind kind);

struct PageOptions {
  std::optional<double> fenceMm;   // a closed hairline rectangle this far around the drawing, first
  std::optional<double> cutMm;     // a cut rectangle this far around the drawing (and the fence)
  bool mirror = false;             // left to right, the whole page
  bool fit = false;                // the drawing scaled to the piece, centred
  std::string cuts = "hairlines";  // which strokes of EMF, WMF and SVG pages are cut (--cuts)
  int page = 1;                    // the page of a PDF (--page)
};

// Reads the page file and draws it into the context's page list. False with a one-line error.
bool DrawPageFile(host::dc::DeviceContext& dc, const std::string& path, const PageOptions& options,
                  std::string& error);

// ---- Page script ----

// One call of a parsed script. Numbers are page pixels; colours COLORREFs.
struct ScriptCall {
  enum class Op { Pen, Brush, Rop2, Polyline, Rectangle, Polygon, Ellipse, Pixel, Text, Image };
  Op op = Op::Pen;
  int line = 0;
  uint16_t style = 0;              // pen style, brush style, or polygon fill (ALTERNATE / WINDING)
  int16_t hatch = 0;
  std::vector<int32_t> numbers;    // coordinates, width, size, rop2
  host::COLORREF colour = 0;
  std::string text;                // Windows-1252
  std::string face;
  host::dc::Dib image;             // decoded when the script is read
};

struct Script {
  std::vector<ScriptCall> calls;
};

// Parses a script; image paths are relative to baseDir. name is the page as errors name it.
bool ParsePageScript(const std::string& text, const std::string& name, const std::string& baseDir,
                     Script& out, std::string& error);
// Draws a parsed script with the defaults: solid black pen of width 1, solid white brush, raster
// operation 13, text in black on a transparent background with its cell's top-left at X Y.
void DrawPageScript(host::dc::DeviceContext& dc, const Script& script);

// UTF-8 to Windows-1252; false (and the byte offset) at a character the code page lacks or at
// bytes that are no UTF-8.
bool Utf8ToCp1252(const std::string& utf8, std::string& out, size_t& badOffset);
// The Windows-1252 byte of a code point, or -1 when the code page has none.
int Windows1252Byte(uint32_t cp);
// Decodes the UTF-8 character at byte i into cp; its length, or 0 when the bytes there are not one.
size_t DecodeUtf8(const std::string& text, size_t i, uint32_t& cp);

// ---- Images ----

struct Image {
  host::dc::Dib dib;                  // 8-bit grey (PNG) or as the file holds it (BMP)
  int32_t width = 0, height = 0;
  double dpiX = 0, dpiY = 0;          // 0 when the file names none
};

// The largest image read: each side and the pixel count, checked before anything is allocated.
constexpr int32_t kMaxImageSide = 30000;
constexpr int64_t kMaxImagePixels = 200'000'000;
// The decoded pixels of all the images of one page (each image once, however often it is drawn).
constexpr int64_t kMaxPageImagePixels = kMaxImagePixels;

// Errors without the "PAGE: " prefix.
bool ReadPng(const std::vector<uint8_t>& bytes, Image& out, std::string& error);
bool ReadBmp(const std::vector<uint8_t>& bytes, Image& out, std::string& error);
// Either, by content.
bool ReadImage(const std::vector<uint8_t>& bytes, Image& out, std::string& error);
// The image at its own resolution (300 dpi when it names none), centred on the page.
void DrawImagePage(host::dc::DeviceContext& dc, const Image& image);

// The whole file, at most limit bytes; false with the reason. "-" is standard input. Only a
// regular file or standard input is read: a device, FIFO or socket is refused.
constexpr size_t kMaxFileBytes = size_t(256) << 20;
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   size_t limit = kMaxFileBytes);

}  // namespace stamp::pages

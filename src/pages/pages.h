// Page readers: a page file becomes calls on a device context.
//
//   file ──► kind by content ──► page script │ PNG │ BMP │ JPEG │ (EMF, WMF, SVG, PDF: another reader)
//                                    │
//                                    ▼
//              page options: measured once, then placed (--fit, --center, --mirror as the
//              base transform) and drawn again, the fence and the cut outline around it put
//              before it on the page list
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

enum class PageKind { Script, Png, Bmp, Emf, Wmf, Svg, Jpeg, Pdf, Unknown };

// By the first bytes: the PNG signature, "BM", FF D8 FF (JPEG), an EMF header record (type 1, " EMF" at offset
// 40), a placeable WMF key 0x9AC6CDD7 or a plain WMF header, "<svg" or "<?xml", "%PDF-"; else a page
// script when the name ends in ".page" (any case).
PageKind DetectPageKind(const std::string& path, const std::vector<uint8_t>& head);
const char* PageKindName(PageKind kind);

struct PageOptions {
  std::optional<double> fenceMm;   // the fence's margin around the drawing (around the cut with cutMm)
  std::optional<double> cutMm;     // a cut outline this far around the drawing, inside the fence
  bool mirror = false;             // left to right about the drawing's own bounds
  bool fit = false;                // a drawing larger than the piece shrunk to it (never enlarged)
  std::string cuts = "hairlines";  // which strokes of EMF, WMF and SVG pages are cut (--cuts)
  // A fence around the drawing when the page brings no closed figure of its own (the print path
  // sets it when the raster is fenced); noFence prints the page as it is.
  bool autoFence = false;
  bool noFence = false;
  std::string cutShape = "rect";   // the cut outline: rect, round (rounded corners) or oval
  bool center = false;             // the drawing centred on the piece (else the page at its corner)
  bool pieceAuto = false;          // the drawing plus its frames put at the piece's corner
  int32_t minFenceMarginPx = 0;    // the fence is never nearer the drawing (shoulders and widening)
  double pieceWidthMm = 0;         // the piece as the settings give it, for messages; 0: from the
  double pieceLengthMm = 0;        // context's pixels
  std::string image = "threshold"; // how grey images become black and white (--image)
  bool invert = false;             // the negative of the whole page (--invert)
  std::vector<std::string> fontDirs;   // font folders added for this job (--font-dir)
  bool strict = false;             // a font family that is not installed is an error (--strict)
  int page = 1;                    // the page of a PDF (--page)
};

// The fence margin when none is given.
constexpr double kDefaultFenceMm = 1.0;

// What drawing the page found and added, for the print path's checks and messages.
struct PageReport {
  bool pageFence = false;        // the page brings a closed figure, which the driver takes as fence
  bool fenceAdded = false;
  double fenceMarginMm = 0;      // as drawn, after the floor of minFenceMarginPx
  bool cutAdded = false;
  double fitScale = 1;           // below 1 when --fit shrank the drawing
  bool raster = false;           // the page draws something that is not a figure to cut
  int cutFigures = 0;            // figures the driver will cut (the fence not counted)
  host::dc::Box drawing;         // the drawing's bounds on the piece
  host::dc::Box outer;           // the drawing with its fence and cut outline
  std::vector<std::string> notes;   // one line each, to tell the user (without "stamp: ")
};

// Reads the page file ("-": standard input) and draws it into the context's page list, with its
// frames in front. False with a one-line error.
bool DrawPageFile(host::dc::DeviceContext& dc, const std::string& path, const PageOptions& options,
                  std::string& error, PageReport* report = nullptr);

// The cut outline's shape by name; false with the names that are known.
bool ParseCutShape(const std::string& name, std::string& error);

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
// JPEG (libjpeg-turbo) as 8-bit grey, turned upright by its EXIF orientation.
bool ReadJpeg(const std::vector<uint8_t>& bytes, Image& out, std::string& error);
// Any of them, by content.
bool ReadImage(const std::vector<uint8_t>& bytes, Image& out, std::string& error);
// The image at its own resolution (300 dpi when it names none), its top-left corner at the
// piece's top-left corner, as every page is placed.
void DrawImagePage(host::dc::DeviceContext& dc, const Image& image);
// Gives the 8-bit grey bitmap whose bottom-up rows are in dib.bits its header and palette (entry
// i is grey i), at the resolution given in dpi (0: none), capped to what the header holds.
void SetGreyDibInfo(host::dc::DibData& dib, uint32_t width, uint32_t height, double dpiX, double dpiY);

// The whole file, at most limit bytes; false with the reason. "-" is standard input. Only a
// regular file or standard input is read: a device, FIFO or socket is refused.
constexpr size_t kMaxFileBytes = size_t(256) << 20;
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   size_t limit = kMaxFileBytes);

// ---- Images for engraving (image_rule.cpp) ----

// --image threshold[=N]|dither. Threshold: a pixel darker than N % grey (50 unless given) is
// engraved, every other pixel is not: stamps want solid areas, since dots finer than the
// shoulders around them merge into one. Dither: the driver's ordered dither of the greys.
struct ImageRule {
  enum class Kind : uint8_t { Threshold, Dither };
  Kind kind = Kind::Threshold;
  int percent = 50;
};
bool ParseImageRule(const std::string& text, ImageRule& out, std::string& error);
// Every image of a parsed script as the rule engraves it.
void ApplyImageRule(Script& script, const ImageRule& rule);
// The bitmap as it is engraved under the rule: one bit per pixel (threshold), or as it is
// (dither). A bitmap that cannot be decoded is returned as it is, for the context to refuse.
host::dc::Dib ToEngraving(const host::dc::Dib& dib, const ImageRule& rule);

// ---- Around a page's drawing (page_prepare.cpp) ----

struct PagePreparation {
  ImageRule images;
};
// Checks the options no reader checks and adds the job's font folders; false with the error.
bool PreparePage(const PageOptions& options, PagePreparation& out, std::string& error);
// After the page is drawn: the fonts that printed as others are reported on standard error,
// once per family ("stamp: Arial: printed with Liberation Sans"), a family not installed is an
// error under strict, and --invert turns the page's ground over: `ground` (device pixels; none
// for the drawing's bounds). `base` is the base transform the page was drawn with.
class VectorPage;
// The ground of a vector page: its frame where `base` puts it; none for other pages.
std::optional<host::dc::Box> PageGround(const host::dc::DeviceContext& dc, const VectorPage* page,
                                        const host::dc::XFORM& base);
// --invert alone: the ground turned over (also while the page is measured, so that the fence takes
// the negative in).
void InvertPageGround(host::dc::DeviceContext& dc, const PageOptions& options,
                      const std::optional<host::dc::Box>& ground, const host::dc::XFORM& base);
bool FinishPage(host::dc::DeviceContext& dc, const PageOptions& options, const std::string& path,
                const std::optional<host::dc::Box>& ground, const host::dc::XFORM& base,
                std::string& error);

}  // namespace stamp::pages

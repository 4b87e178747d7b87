// The preview picture of `stamp preview`: the raster power of every pixel as grey, the pixels no
// row command reached in a pale tint (so the fence shows), the cuts in red numbered in cutting
// order and the pen-up travel between figures dashed; rings around places too fine to stand.
// With `asPrint` it is what the stamp prints instead: the standing face as ink, mirrored. With
// `explain` the piece is framed by a title, scales and a legend (preview_frame.cpp), and a small
// work on a large piece is drawn alone (preview_area.cpp): the canvas is then that area of the
// piece, every position moved by the area's corner.
//
// The full-resolution raster is never held: each row, as the reader hands it over, is folded into
// a canvas at 1/N of the page (one grey byte and one "written" mark per output pixel). An output
// pixel shows the darkest written pixel of its N x N block, so that image lines thinner than a
// block (level 0, black) stay visible however far the picture is scaled down. Once the rows are
// over the canvas becomes RGB; the figures, small beside the raster, are kept and drawn over it at
// the end (travel first, then the numbers, then the cuts, so that nothing hides a cut), and the canvas
// goes to libpng one row at a time.
//
//   rows ──► grey + mark canvas (W/N x H/N) ──► RGB ──► + travel, cuts, numbers, rings
//        ──► (mirrored for asPrint) ──► (framed) ──► PNG rows
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "jobs/jobs.h"
#include "platform/gdi/spool/spooler.h"
#include "jobs/preview_frame.h"

namespace stamp::jobs {
namespace {

// Canvases above this many pixels are refused: the picture is for a person to look at.
constexpr uint64_t kMaxCanvasPixels = uint64_t{64} << 20;

struct PreviewFailure {
  std::string message;
};

// 5 x 7 digits, one byte a row, bit 4 leftmost.
constexpr uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
};
constexpr int kDigitWidth = 5;
constexpr int kDigitHeight = 7;
constexpr int kDigitAdvance = 6;
constexpr int kDashOn = 4;  // travel lines: pixels drawn, then left
constexpr int kDashOff = 3;
constexpr Rgb kHalo{0xFF, 0xFF, 0xFF};
constexpr int32_t kLargePicture = 1000;  // shorter side from which lines and digits are doubled

class PreviewPainter : public JobVisitor {
 public:
  explicit PreviewPainter(const PreviewOptions& options) : options_(options) {}

  void OnHeader(const JobHeader& header) override {
    motionCounter_.OnHeader(header);
    header_ = header;
    power_ = header.rasterPower;
    jobStarts_.push_back(figures_.size());
    ++jobsRead_;
    if (header.hasRaster && header.rasterWidth > 0 && header.rasterHeight > 0 && grey_.empty()) {
      MakeCanvas(header.rasterWidth, header.rasterHeight, header.unitsPerInch);
    }
  }

  void OnRow(const RasterRow& row) override {
    motionCounter_.OnRow(row);
    preview::AddToWork(work_, row);
    if (grey_.empty() || row.row < area_.top) return;
    if (zoom_ > 1) {
      ZoomedRow(row);
      return;
    }
    const int32_t oy = (row.row - area_.top) / scale_;
    if (oy >= height_) return;
    uint8_t* grey = grey_.data() + static_cast<size_t>(oy) * width_;
    uint8_t* mark = mark_.data() + static_cast<size_t>(oy) * width_;
    for (const RasterSpan& span : row.spans) {
      const int32_t end = span.End();
      for (int32_t x = std::max(span.column, area_.left); x < end;) {
        const int32_t ox = (x - area_.left) / scale_;
        const int32_t blockEnd = static_cast<int32_t>(std::min<int64_t>(end, area_.left + int64_t{ox + 1} * scale_));
        uint8_t darkest = 255;
        for (; x < blockEnd; ++x) darkest = std::min(darkest, LevelGrey(span.levels[x - span.column]));
        if (ox >= width_) break;
        grey[ox] = std::min(grey[ox], darkest);
        mark[ox] = 1;
      }
    }
  }

  void OnVectorSetup(const VectorSetup& setup) override {
    motionCounter_.OnVectorSetup(setup);
    vector_ = setup;
    if (grey_.empty() && rgb_.empty()) {
      if (setup.pageWidth <= 0 || setup.pageHeight <= 0) {
        throw PreviewFailure{"the job announces no page size to draw"};
      }
      MakeCanvas(setup.pageWidth, setup.pageHeight, header_.unitsPerInch);
    }
    if (jobsLeft_ > 1) return;  // more jobs draw on the same canvas
    rgb_.resize(grey_.size() * 3);
    for (size_t i = 0; i < grey_.size(); ++i) {
      Rgb c = mark_[i] ? Rgb{grey_[i], grey_[i], grey_[i]} : kUnwrittenTint;
      // On paper only the standing face (level 0) prints; what no row reached lies outside the
      // fence and is cut away.
      if (options_.asPrint) c = mark_[i] && grey_[i] == 0 ? kInkColour : kPaperColour;
      rgb_[3 * i] = c.r;
      rgb_[3 * i + 1] = c.g;
      rgb_[3 * i + 2] = c.b;
    }
    std::vector<uint8_t>().swap(grey_);
    std::vector<uint8_t>().swap(mark_);
  }

  void OnFigure(const Figure& figure) override {
    motionCounter_.OnFigure(figure);
    preview::AddToWork(work_, figure);
    figures_.push_back(figure);
  }

  // Several jobs of one piece (the cells of a test grid) drawn into one picture: the canvas is
  // made by the first and finished by the last; each job's cuts are numbered on their own.
  void ExpectJobs(size_t jobs) { jobsLeft_ = std::max<size_t>(jobs, 1); }

  void OnEnd(uint64_t) override {
    if (--jobsLeft_ > 0) return;
    if (options_.asPrint) {
      Mirror();
      return;
    }
    jobStarts_.push_back(figures_.size());
    for (size_t job = 0; job + 1 < jobStarts_.size(); ++job) {
      for (size_t i = jobStarts_[job] + 1; i < jobStarts_[job + 1]; ++i) {
        Line(figures_[i - 1].points.back(), figures_[i].points.front(), kTravelColour, true);
      }
      for (size_t i = jobStarts_[job]; i < jobStarts_[job + 1]; ++i)
        Number(figures_[i].points.front(), i - jobStarts_[job] + 1);
    }
    for (const Figure& figure : figures_) {
      const std::vector<Point>& p = figure.points;
      PlotPen(ScaledX(p[0].x), ScaledY(p[0].y), kCutColour);  // a figure of one point is a dot
      for (size_t i = 1; i < p.size(); ++i) Line(p[i - 1], p[i], kCutColour, false);
    }
    for (const PreviewMark& m : options_.marks) Ring(m);
  }

  // A row of a small area drawn larger than the job's pixels: each pixel a zoom_ x zoom_ block.
  void ZoomedRow(const RasterRow& row) {
    const int64_t oy = int64_t{row.row - area_.top} * zoom_;
    if (oy >= height_) return;
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(zoom_, height_ - oy));
    for (const RasterSpan& span : row.spans) {
      for (int32_t x = std::max(span.column, area_.left); x < span.End(); ++x) {
        const int64_t ox = int64_t{x - area_.left} * zoom_;
        if (ox >= width_) break;
        const uint8_t g = LevelGrey(span.levels[x - span.column]);
        const int32_t columns = static_cast<int32_t>(std::min<int64_t>(zoom_, width_ - ox));
        for (int32_t dy = 0; dy < rows; ++dy) {
          const size_t at = static_cast<size_t>(oy + dy) * width_ + static_cast<size_t>(ox);
          for (int32_t dx = 0; dx < columns; ++dx) {
            grey_[at + dx] = std::min(grey_[at + dx], g);
            mark_[at + dx] = 1;
          }
        }
      }
    }
  }

  // Where the job works, with the rings around its fine features.
  WorkBox Work() const {
    WorkBox work = work_;
    for (const PreviewMark& m : options_.marks) preview::AddToWork(work, m);
    return work;
  }
  // Whether the picture drawn is of the whole piece while the work would choose a part of it.
  bool WantsAnArea() const {
    if (!options_.explain || options_.wholePiece || options_.work || !area_.wholePiece) return false;
    const int32_t pageWidth = header_.hasRaster ? header_.rasterWidth : vector_.pageWidth;
    const int32_t pageHeight = header_.hasRaster ? header_.rasterHeight : vector_.pageHeight;
    return !ChooseShownArea(Work(), pageWidth, pageHeight, header_.unitsPerInch, options_.scale, options_.fitPixels)
                .wholePiece;
  }

  // The picture as the PNG receives it.
  preview::Canvas Picture() {
    preview::Canvas piece;
    piece.width = width_;
    piece.height = height_;
    piece.rgb = std::move(rgb_);
    if (!options_.explain) return piece;
    preview::FrameText text;
    text.name = options_.name.empty() ? header_.jobName : options_.name;
    text.header = header_;
    text.vector = vector_;
    text.figures = figures_.size();
    text.settingsNote = options_.settingsNote;
    if (options_.estimate) text.estimate = EstimateJob(motion_, *options_.estimate);
    text.asPrint = options_.asPrint;
    text.marks = options_.marks.size();
    text.scale = scale_;
    text.zoom = zoom_;
    text.jobs = jobsRead_;
    // On paper the piece reads mirrored: the picture's left edge is at the piece's far side.
    const int32_t pageWidth = header_.hasRaster ? header_.rasterWidth : vector_.pageWidth;
    const int32_t pageHeight = header_.hasRaster ? header_.rasterHeight : vector_.pageHeight;
    text.originX = options_.asPrint ? pageWidth - (area_.left + static_cast<double>(width_) * scale_ / zoom_) : area_.left;
    text.originY = area_.top;
    if (!area_.wholePiece && header_.unitsPerInch > 0) {
      const double mm = 25.4 / header_.unitsPerInch;
      const int32_t left = options_.asPrint ? pageWidth - area_.left - area_.width : area_.left;
      // The area ends on a whole millimetre to the nearest job pixel: named as that millimetre.
      const auto named = [mm](int32_t units) {
        const double at = units * mm, whole = std::round(at);
        return std::fabs(at - whole) <= mm / 2 ? whole : at;
      };
      text.part = true;
      text.shownLeftMm = named(left);
      text.shownRightMm = named(left + area_.width);
      text.shownTopMm = named(area_.top);
      text.shownBottomMm = named(area_.top + area_.height);
      text.edgeLeft = left <= 0;
      text.edgeRight = left + area_.width >= pageWidth;
      text.edgeTop = area_.top <= 0;
      text.edgeBottom = area_.top + area_.height >= pageHeight;
    }
    return preview::FramePiece(piece, text);
  }


 private:
  // The canvas of the part of the piece drawn: the whole piece, or in an explained picture the
  // area that a small work chooses.
  void MakeCanvas(int32_t pageWidth, int32_t pageHeight, int32_t unitsPerInch) {
    if (options_.scale < 0 || options_.scale > kMaxPreviewScale)
      throw PreviewFailure{"the scale takes a whole number from 1 to " + std::to_string(kMaxPreviewScale)};
    const bool chooseArea = options_.explain && !options_.wholePiece && options_.work.has_value();
    area_ = ChooseShownArea(chooseArea ? *options_.work : WorkBox{}, pageWidth, pageHeight, unitsPerInch,
                            options_.scale, options_.fitPixels);
    scale_ = area_.scale;
    zoom_ = area_.zoom;
    // In 64 bits: a page side and a scale near the 32-bit limit would overflow their sum.
    const int64_t w = (int64_t{area_.width} * zoom_ + scale_ - 1) / scale_;
    const int64_t h = (int64_t{area_.height} * zoom_ + scale_ - 1) / scale_;
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    width_ = static_cast<int32_t>(w);
    height_ = static_cast<int32_t>(h);
    if (pixels > kMaxCanvasPixels) {
      throw PreviewFailure{"a picture of " + std::to_string(width_) + " x " + std::to_string(height_) +
                           " pixels is too large; choose a larger --scale"};
    }
    pen_ = std::min(width_, height_) >= kLargePicture ? 2 : 1;
    grey_.assign(pixels, 255);
    mark_.assign(pixels, 0);
  }

  uint8_t LevelGrey(uint8_t level) const {
    if (power_ <= 0) return level > 0 ? 255 : 0;
    const int32_t grey = (level * 255 * 2 + power_) / (2 * power_);
    return static_cast<uint8_t>(std::min(grey, 255));
  }

  // A piece position's pixel of the canvas.
  int32_t ScaledX(int32_t x) const { return Scaled(int64_t{x} - area_.left); }
  int32_t ScaledY(int32_t y) const { return Scaled(int64_t{y} - area_.top); }
  int32_t Scaled(int64_t v) const {
    v *= zoom_;
    const int64_t q = v / scale_;
    return static_cast<int32_t>((v % scale_ != 0 && v < 0) ? q - 1 : q);
  }

  void Plot(int32_t x, int32_t y, Rgb c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = rgb_.data() + (static_cast<size_t>(y) * width_ + x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }

  // Bresenham between the scaled end points; dashed lines are drawn kDashOn on, kDashOff off.
  // The pen's extra pixels go right and below the line's pixel.
  void Line(Point a, Point b, Rgb c, bool dashed) {
    int32_t x0 = ScaledX(a.x), y0 = ScaledY(a.y);
    const int32_t x1 = ScaledX(b.x), y1 = ScaledY(b.y);
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (int32_t step = 0;; ++step) {
      if (!dashed || step % (kDashOn + kDashOff) < kDashOn) PlotPen(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int32_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }

  // The figure's number just below and right of its first point, kept inside the picture, on a
  // white halo so that it reads on black and on grey.
  void Number(Point at, size_t number) {
    const int32_t k = pen_;
    const std::string digits = std::to_string(number);
    const int32_t textWidth = (static_cast<int32_t>(digits.size()) * kDigitAdvance - 1) * k;
    const int32_t left = std::clamp(ScaledX(at.x) + 3 * k, 1, std::max(1, width_ - textWidth - 1));
    const int32_t top = std::clamp(ScaledY(at.y) + 3 * k, 1, std::max(1, height_ - kDigitHeight * k - 1));
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t d = 0; d < digits.size(); ++d) {
        const uint8_t* glyph = kDigits[digits[d] - '0'];
        const int32_t gx = left + static_cast<int32_t>(d) * kDigitAdvance * k;
        for (int row = 0; row < kDigitHeight; ++row) {
          for (int col = 0; col < kDigitWidth; ++col) {
            if ((glyph[row] & (0x10 >> col)) == 0) continue;
            const int32_t x = gx + col * k, y = top + row * k;
            for (int32_t py = y - (pass == 0); py < y + k + (pass == 0); ++py) {
              for (int32_t px = x - (pass == 0); px < x + k + (pass == 0); ++px) {
                Plot(px, py, pass == 0 ? kHalo : kNumberColour);
              }
            }
          }
        }
      }
    }
  }

  // Left to right about the piece's middle: the face of a stamp reads mirrored.
  void Mirror() {
    for (int32_t y = 0; y < height_; ++y) {
      uint8_t* row = rgb_.data() + static_cast<size_t>(y) * width_ * 3;
      for (int32_t a = 0, b = width_ - 1; a < b; ++a, --b)
        for (int k = 0; k < 3; ++k) std::swap(row[3 * a + k], row[3 * b + k]);
    }
  }

  // An ellipse around the place, at least 6 pixels' radius, so that a one-pixel feature shows.
  void Ring(const PreviewMark& m) {
    const double k = static_cast<double>(zoom_) / scale_;
    const double cx = (m.x - area_.left) * k, cy = (m.y - area_.top) * k;
    const double rx = std::max(6.0 * pen_, m.halfWidth * k + 4.0 * pen_);
    const double ry = std::max(6.0 * pen_, m.halfHeight * k + 4.0 * pen_);
    const int32_t steps = static_cast<int32_t>(std::ceil(2 * 3.14159265358979 * std::max(rx, ry))) * 2;
    for (int32_t i = 0; i < steps; ++i) {
      const double a = 2 * 3.14159265358979 * i / steps;
      PlotPen(static_cast<int32_t>(std::lround(cx + rx * std::cos(a))),
              static_cast<int32_t>(std::lround(cy + ry * std::sin(a))), kMarkColour);
    }
  }

  // A pixel of a cut or travel line, pen_ pixels square.
  void PlotPen(int32_t x, int32_t y, Rgb c) {
    for (int32_t dy = 0; dy < pen_; ++dy)
      for (int32_t dx = 0; dx < pen_; ++dx) Plot(x + dx, y + dy, c);
  }

  PreviewOptions options_;
  JobHeader header_;
  VectorSetup vector_;
  JobMotion motion_;
  MotionCounter motionCounter_{motion_};
  int32_t power_ = 0;
  ShownArea area_;
  int32_t scale_ = 1;  // one picture pixel is scale_ / zoom_ job pixels
  int32_t zoom_ = 1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pen_ = 1;  // line width and digit size: 2 once the picture's shorter side is 1000 or more
  std::vector<uint8_t> grey_;
  std::vector<uint8_t> mark_;
  std::vector<uint8_t> rgb_;
  std::vector<Figure> figures_;
  std::vector<size_t> jobStarts_;  // index of each job's first figure
  WorkBox work_;
  size_t jobsLeft_ = 1;
  size_t jobsRead_ = 0;
};

// libpng reports errors by longjmp; nothing in this frame has a destructor to skip.
bool WritePngRows(FILE* file, int32_t width, int32_t height, const uint8_t* rgb, char* message,
                  size_t messageSize) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    std::snprintf(message, messageSize, "cannot start the PNG writer");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    std::snprintf(message, messageSize, "cannot write the PNG file");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Written as the spooler writes a file job (host::OutputFile): a regular file by temporary name
// and rename, so that a failed preview leaves no partial picture; a device or FIFO in place.
bool WritePng(const std::string& path, const preview::Canvas& picture, std::string& error) {
  host::OutputFile output;
  std::string reason;
  if (!output.Open(path, reason)) {
    error = path + ": cannot create: " + reason;
    return false;
  }
  FILE* file = ::fdopen(::dup(output.fd()), "wb");
  if (file == nullptr) {
    error = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  char message[128] = "";
  bool ok = WritePngRows(file, picture.width, picture.height, picture.rgb.data(), message, sizeof message);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    std::snprintf(message, sizeof message, "cannot write: %s", std::strerror(errno));
  }
  if (ok && !output.Commit(reason)) {
    error = path + ": cannot write: " + reason;
    return false;
  }
  if (!ok) error = path + ": " + message;
  return ok;
}

// The painted picture to pngPath; a fault of the picture file is marked as such.
bool WritePicture(const std::string& pngPath, PreviewPainter& painter, ReadError& error, bool& pictureFault) {
  std::string message;
  if (!WritePng(pngPath, painter.Picture(), message)) {
    error = ReadError{std::nullopt, message};
    pictureFault = true;
    return false;
  }
  return true;
}

}  // namespace

int32_t FitScale(int32_t width, int32_t height, int32_t fitPixels) {
  if (fitPixels <= 0) fitPixels = 1;
  const int32_t longest = std::max({width, height, int32_t{1}});
  return std::max<int32_t>(1, (longest + fitPixels - 1) / fitPixels);
}

bool WritePreviewOfJobs(const std::vector<std::string>& jobs, const std::string& pngPath,
                        const PreviewOptions& options, ReadError& error, bool& pictureFault) {
  pictureFault = false;
  PreviewPainter painter(options);
  painter.ExpectJobs(jobs.size());
  try {
    for (const std::string& job : jobs) {
      FileSource source(job);
      if (!source.IsOpen()) {
        error = ReadError{std::nullopt, job + ": " + source.Error()};
        return false;
      }
      if (!ReadJob(source, painter, error)) {
        error.message = job + ": " + error.message;
        return false;
      }
    }
  } catch (const PreviewFailure& failure) {
    error = ReadError{std::nullopt, failure.message};
    return false;
  }
  return WritePicture(pngPath, painter, error, pictureFault);
}

bool WritePreviewFile(const std::string& jobPath, const std::string& pngPath, const PreviewOptions& options,
                      ReadError& error, bool& pictureFault) {
  pictureFault = false;
  std::optional<PreviewPainter> painter;
  try {
    // The whole piece first, finding the work as it goes: a job that covers the piece is read once.
    for (int reading = 0; reading < 2; ++reading) {
      PreviewOptions these = options;
      if (reading == 1) these.work = painter->Work();
      painter.emplace(these);
      FileSource source(jobPath);
      if (!source.IsOpen()) {
        error = ReadError{std::nullopt, source.Error()};
        return false;
      }
      if (!ReadJob(source, *painter, error)) return false;
      if (!painter->WantsAnArea()) break;
    }
  } catch (const PreviewFailure& failure) {
    error = ReadError{std::nullopt, failure.message};
    return false;
  }
  return WritePicture(pngPath, *painter, error, pictureFault);
}

bool WritePreview(ByteSource& source, const std::string& pngPath, const PreviewOptions& options,
                  ReadError& error, bool& pictureFault) {
  pictureFault = false;
  PreviewPainter painter(options);
  try {
    if (!ReadJob(source, painter, error)) return false;
  } catch (const PreviewFailure& failure) {
    error = ReadError{std::nullopt, failure.message};
    return false;
  }
  return WritePicture(pngPath, painter, error, pictureFault);
}

}  // namespace stamp::jobs

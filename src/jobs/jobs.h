// The job reader: reads back, byte for byte, the job language the engraver driver writes
// (PJL lines, PCL escapes with the laser's own commands, raster rows raw or segment-encoded,
// HP-GL/2 cutting moves) and turns it into a job model. Anything else is an error that names the
// byte offset and what was expected there.
//
// The reader streams: it works through its input once, in chunks, and hands each raster row to a
// visitor as soon as the row is complete, so it holds one row (and one figure) at a time. What is
// kept beyond that is the visitor's choice: `JobModelBuilder` keeps a summary of the raster part
// and, only when asked, every row.
//
//   bytes ──► Input (chunks) ──► escapes, PJL lines, HP-GL instructions ──► JobVisitor
//                                                                          ├─ JobModelBuilder
//                                                                          ├─ listing (inspect)
//                                                                          └─ preview (PNG)
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stamp::jobs {

// ---- Model ----

// Compression value that selects raw rows; every other value selects the segment encoding.
constexpr int32_t kRawCompression = 7;
// Vector rate value that stands for the automatic rate.
constexpr int32_t kAutomaticRate = 999;
// No level a job carries is above this (bit 7 of a level byte is the ramp flag).
constexpr int kMaxLevel = 100;

// What the header and the raster set-up announce.
struct JobHeader {
  std::string jobName;        // bytes after "NAME=" up to the " \r\n" that ends the line
  int32_t autoFocus = 0;      // ESC&y#A
  int32_t unitsPerInch = 0;   // ESC&u#D
  int32_t rasterResolution = 0;  // ESC*t#R
  // False for a vector-only job: the set-up then stops after ESC*r0F and no raster rows follow.
  bool hasRaster = false;
  int32_t rasterPower = 0;    // ESC&y###P
  int32_t rasterSpeed = 0;    // ESC&z###S
  int32_t rasterHeight = 0;   // ESC*r#T, rows
  int32_t rasterWidth = 0;    // ESC*r#S, pixels per row
  int32_t compression = 0;    // ESC*b#M; kRawCompression means raw rows
  bool RawRows() const { return compression == kRawCompression; }
};

enum class SegmentKind : uint8_t { Flat, Rising, Falling };

// One segment command of the segment encoding, as written: its length in pixels and its end
// levels (first == last for a flat segment).
struct Segment {
  uint32_t count = 0;
  uint8_t first = 0;
  uint8_t last = 0;
  SegmentKind kind = SegmentKind::Flat;
};

// A run of pixels of one row, starting at `column`. `levels` holds one level per pixel. In raw
// mode these are the bytes as written and `segments` is empty. In segment mode `segments` holds
// the commands as written and `levels` their expansion: flat segments and the end levels of
// ramps are exact; the interior levels of a ramp are not in the job (the driver writes only the
// end levels) and are reconstructed by `ExpandRamp`.
struct RasterSpan {
  int32_t column = 0;
  std::vector<uint8_t> levels;
  std::vector<Segment> segments;
  int32_t End() const { return column + static_cast<int32_t>(levels.size()); }
};

// One row command and its spans, left to right. A row inside the fence may have no span. Row and
// column positions are written as signed 16-bit numbers; a negative one stands for its unsigned
// 16-bit value.
struct RasterRow {
  int32_t row = 0;
  uint64_t offset = 0;  // of the row's ESC*p#Y
  std::vector<RasterSpan> spans;
};

// The vector part's set-up.
struct VectorSetup {
  bool endOfRaster = false;  // ESC*rC was written (every job type but vector only)
  int32_t rate = 0;          // ESC&y###R; kAutomaticRate when automatic
  int32_t power = 0;         // IN;YP###
  int32_t speed = 0;         // ;ZS###;
  int32_t pageWidth = 0;     // IP0,0,W,H
  int32_t pageHeight = 0;
  // The power and speed line written before the moves, only when something was captured.
  bool cutsAnnounced = false;
  int32_t cutPower = 0;
  int32_t cutSpeed = 0;
  bool AutomaticRate() const { return rate == kAutomaticRate; }
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// One pen-up move and the pen-down moves after it: points[0] is the PU point, the rest the PD
// points in order. A figure the driver starts where the previous one ended is written without a
// pen-up, so on reading it is part of the figure before it: figures here are the cutting moves
// as the engraver sees them.
struct Figure {
  uint64_t offset = 0;  // of its "PU"
  std::vector<Point> points;
};

// What the raster part holds, counted as the rows go by.
struct RasterSummary {
  uint64_t rows = 0;           // row commands written
  int32_t firstRow = -1;       // -1 while no row was written
  int32_t lastRow = -1;
  uint64_t spans = 0;
  uint64_t emptySpans = 0;     // spans of no pixel
  uint32_t minSpansPerRow = 0;
  uint32_t maxSpansPerRow = 0;
  uint64_t pixels = 0;         // pixels carried by all spans
  uint64_t dataBytes = 0;      // bytes following the data commands
  uint64_t flatSegments = 0;
  uint64_t risingSegments = 0;
  uint64_t fallingSegments = 0;
  uint64_t reconstructedPixels = 0;  // interior ramp pixels (segment mode)
  std::array<uint64_t, kMaxLevel + 1> levelPixels{};  // pixels per level
};
void AddRowToSummary(RasterSummary& summary, const RasterRow& row);

struct Job {
  JobHeader header;
  RasterSummary raster;
  std::vector<RasterRow> rows;  // only when rows were asked for
  VectorSetup vector;
  std::vector<Figure> figures;
  uint64_t size = 0;            // bytes read
};

// Levels of a ramp from `first` to `last` over `count` pixels (count >= 2): level i is
// first + (last - first) * i / (count - 1), the magnitude of the change rounded half up, so that
// both end levels are exact. Appends to `out`.
void ExpandRamp(uint8_t first, uint8_t last, uint32_t count, std::vector<uint8_t>& out);

// ---- Reading ----

// Receives the parts of a job in stream order. Each call's argument is valid only during the call.
class JobVisitor {
 public:
  virtual ~JobVisitor() = default;
  // After the raster set-up (or, for a vector-only job, once the vector rate shows that no raster
  // set-up follows).
  virtual void OnHeader(const JobHeader&) {}
  // Rows in the order written (strictly increasing row numbers).
  virtual void OnRow(const RasterRow&) {}
  // After the last row, once the vector set-up and the cut power line (if any) are read.
  virtual void OnVectorSetup(const VectorSetup&) {}
  virtual void OnFigure(const Figure&) {}
  // After the trailer, when the whole job was read without error.
  virtual void OnEnd(uint64_t /*size*/) {}
};

struct ReadError {
  std::optional<uint64_t> offset;  // none for errors of the file itself (cannot open)
  std::string message;
  // "offset N: message", or the message alone.
  std::string Text() const;
};

// Where a streamed job comes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `capacity` bytes; 0 at the end of the input, -1 on a read error (see Error()).
  virtual std::ptrdiff_t Read(uint8_t* buffer, size_t capacity) = 0;
  virtual std::string Error() const { return "read error"; }
};

// A job file read with plain reads; never mapped or read whole.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  std::ptrdiff_t Read(uint8_t* buffer, size_t capacity) override;
  std::string Error() const override { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

constexpr size_t kDefaultChunkBytes = size_t{1} << 20;

// Reads one job. Returns true when the whole input was one valid job; on false `error` says
// where and why, and the visitor has seen everything before the fault.
bool ReadJob(std::span<const uint8_t> bytes, JobVisitor& visitor, ReadError& error);
bool ReadJob(ByteSource& source, JobVisitor& visitor, ReadError& error,
             size_t chunkBytes = kDefaultChunkBytes);
bool ReadJobFile(const std::string& path, JobVisitor& visitor, ReadError& error);

// Builds a `Job`: header, vector set-up, figures and the raster summary, and every row when
// `keepRows` is set (a full piece at the finest resolution is hundreds of megabytes of rows).
class JobModelBuilder : public JobVisitor {
 public:
  JobModelBuilder(Job& job, bool keepRows) : job_(job), keepRows_(keepRows) {}
  void OnHeader(const JobHeader& header) override;
  void OnRow(const RasterRow& row) override;
  void OnVectorSetup(const VectorSetup& setup) override;
  void OnFigure(const Figure& figure) override;
  void OnEnd(uint64_t size) override;

 private:
  Job& job_;
  bool keepRows_;
};

bool LoadJob(std::span<const uint8_t> bytes, Job& job, ReadError& error, bool keepRows = true);
bool LoadJobFile(const std::string& path, Job& job, ReadError& error, bool keepRows = false);

// ---- Time estimate ----
//
// How long the engraver takes for a job, from what the job makes it do:
//
//   raster  = sum over the rows that carry pixels of
//               (row length ÷ (RasterSpeedAt100 × speed %) + Turnaround)
//             the row length running from the first written pixel to the last one of the row;
//             rows not written (or written without a pixel) cost nothing
//   vector  = cut length ÷ min(VectorSpeedAt100 × cut speed %, PulseRate ÷ rate)
//             + travel length ÷ TravelSpeed
//             the travel running from the origin to the first figure and between figures; the
//             rate taken as pulses per millimetre, an automatic rate sets no limit
//   setup   = StartUp + Focus (Focus only when the job asks for auto focus)
//   total   = Correction × (raster + vector) + setup
//
// Lengths are page pixels at the job's units per inch.
struct EstimateModel {
  double rasterSpeedAt100 = 400.0;  // mm/s of the raster head at raster speed 100
  double turnaround = 0.03;         // s at the end of each written row
  double vectorSpeedAt100 = 40.0;   // mm/s of a cut at vector speed 100
  double travelSpeed = 200.0;       // mm/s of a pen-up move
  double pulseRate = 4000.0;        // pulses per second the laser fires at most (0: no limit)
  double focus = 8.0;               // s of the auto focus
  double startUp = 5.0;             // s to start a job
  double correction = 1.0;          // of the motion times, from one measured job (stamp calibrate)
};

// What the estimate is computed from, counted while the job streams by.
struct JobMotion {
  int32_t unitsPerInch = 0;
  bool autoFocus = false;
  int32_t rasterSpeed = 0;     // %
  uint64_t sweptRows = 0;      // rows that carry at least one pixel
  uint64_t sweptPixels = 0;    // the rows' lengths, first written pixel to last
  int32_t cutSpeed = 0;        // %
  int32_t rate = 0;            // kAutomaticRate when automatic
  double cutPixels = 0;        // pen-down length
  double travelPixels = 0;     // pen-up length
  uint64_t figures = 0;
};

class MotionCounter : public JobVisitor {
 public:
  explicit MotionCounter(JobMotion& motion) : motion_(motion) {}
  void OnHeader(const JobHeader& header) override;
  void OnRow(const RasterRow& row) override;
  void OnVectorSetup(const VectorSetup& setup) override;
  void OnFigure(const Figure& figure) override;

 private:
  JobMotion& motion_;
  Point head_{};  // where the pen is after the last figure
};

struct Estimate {
  double seconds = 0;
  double rasterSeconds = 0;
  double vectorSeconds = 0;
  double setupSeconds = 0;
};
Estimate EstimateJob(const JobMotion& motion, const EstimateModel& model);
// "45 s", "12 min 5 s", "2 h 3 min".
std::string DurationText(double seconds);

// ---- Listing (stamp inspect) ----

struct ListingOptions {
  bool rows = false;  // one line (or JSON entry) per raster row
};

// The text listing, written while the job streams by: header, raster set-up, rows (when asked),
// raster summary, vector set-up, one line per figure.
class TextListing : public JobVisitor {
 public:
  TextListing(std::ostream& out, ListingOptions options) : out_(out), options_(options) {}
  // The listing ends with the time estimate of the job under this model.
  void AddEstimate(const EstimateModel& model) { estimate_ = model; }
  void OnHeader(const JobHeader& header) override;
  void OnRow(const RasterRow& row) override;
  void OnVectorSetup(const VectorSetup& setup) override;
  void OnFigure(const Figure& figure) override;
  void OnEnd(uint64_t size) override;

 private:
  std::ostream& out_;
  ListingOptions options_;
  RasterSummary summary_;
  bool hasRaster_ = false;
  size_t figures_ = 0;
  std::optional<EstimateModel> estimate_;
  JobMotion motion_;
  MotionCounter motionCounter_{motion_};
};

// The same as one JSON document, streamed: rows go out one at a time, the rest is small.
class JsonListing : public JobVisitor {
 public:
  JsonListing(std::ostream& out, ListingOptions options) : out_(out), options_(options) {}
  // The listing ends with the time estimate of the job under this model.
  void AddEstimate(const EstimateModel& model) { estimate_ = model; }
  void OnHeader(const JobHeader& header) override;
  void OnRow(const RasterRow& row) override;
  void OnVectorSetup(const VectorSetup& setup) override;
  void OnFigure(const Figure& figure) override;
  void OnEnd(uint64_t size) override;

 private:
  void OpenRowsIfNeeded();
  std::ostream& out_;
  ListingOptions options_;
  RasterSummary summary_;
  bool rowsOpen_ = false;
  bool anyRow_ = false;
  bool anyFigure_ = false;
  std::optional<EstimateModel> estimate_;
  JobMotion motion_;
  MotionCounter motionCounter_{motion_};
};

// Text of one row for the listing: "row Y: COLUMN+LENGTH LEVEL*RUN LEVEL ..." per span.
std::string RowLine(const RasterRow& row);

// ---- Features too fine to stand ----
//
// Found in the raster a job engraves, where widening and shoulders are already applied: the
// standing face is the level-0 pixels, the open ground every other written pixel. A feature of
// either that no K x K square of its own pixels covers is narrower than K there: K = minStanding
// for the standing face (lines and dots too thin to stand), K = minGap for the ground (gaps the
// shoulders cannot open). Pixels no row reached belong to neither.
struct FineLimits {
  int32_t minStanding = 0;  // pixels; 0 leaves the standing face unchecked
  int32_t minGap = 0;       // pixels; 0 leaves the ground unchecked
  int32_t cellPixels = 16;  // fine pixels are gathered in cells this size; touching cells are one spot
  // The pixel-at-a-time cover on the calling thread instead of the one that works 64 columns a
  // word on workers of its own (same result).
  bool reference = false;
  // Workers of the word cover: each takes one mask (standing face or ground) over a stripe of
  // columns. 0 chooses by the raster's width; 1 and 2 give each mask one worker.
  int32_t workers = 0;
};

// The threads the finder keeps busy while rows of a raster `width` columns wide go in: the word
// cover's workers (none for the reference, which works on the calling thread).
int32_t FineFinderWorkers(const FineLimits& limits, int32_t width);

struct FineSpot {
  enum class Kind { Standing, Gap };
  Kind kind = Kind::Standing;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // bounds of its fine pixels (right, bottom inclusive)
  uint64_t pixels = 0;
  double x = 0, y = 0;                               // centre of its fine pixels
};

// The rows go in on the calling thread, which only turns each into bits (a mask word holds 64
// columns); the covers and the gathering of fine pixels run on workers of the finder, fed through
// a bounded queue of rows, so that the finder keeps up with a job while it is being made.
//
// It is fed by a job being read (as a JobVisitor), or straight by whoever writes the rows:
// StartRaster with the raster's size, then per row BeginRow, AddSpan for each span and EndRow,
// then EndRaster, as the reader's calls would have been for the job those rows make. Rows out of
// order or beyond the raster are passed over, as the reader would have refused them.
class FineFeatureFinder : public JobVisitor {
 public:
  explicit FineFeatureFinder(const FineLimits& limits);
  ~FineFeatureFinder() override;
  FineFeatureFinder(const FineFeatureFinder&) = delete;
  FineFeatureFinder& operator=(const FineFeatureFinder&) = delete;
  void OnHeader(const JobHeader& header) override;
  void OnRow(const RasterRow& row) override;
  void OnVectorSetup(const VectorSetup& setup) override;

  void StartRaster(int32_t width, int32_t height);   // ESC*r#S and ESC*r#T
  void BeginRow(int32_t row);
  // count levels of the open row from `column` on (levels[0] is the column's). standing, where
  // the writer of the rows has them: the row's standing bits (bit x % 64 of standing[x / 64] set
  // for level 0 at column x, for every column of the span), taken instead of the levels by the
  // word cover; the same result either way.
  void AddSpan(int32_t column, const uint8_t* levels, int32_t count, const uint64_t* standing = nullptr);
  void EndRow();
  void EndRaster();   // the raster is over (the vector set-up follows)

  // Spots of at least `minPixels` fine pixels, top to bottom, then left to right. Waits for the
  // workers; no row may follow.
  std::vector<FineSpot> Spots(uint64_t minPixels) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// ---- Preview (stamp preview) ----

// A place the picture rings: a feature too fine to stand, its centre and half its extent in page
// pixels. The ring is an ellipse a little outside the extent, at least 6 pixels across.
struct PreviewMark {
  double x = 0;
  double y = 0;
  double halfWidth = 0;
  double halfHeight = 0;
};

// The largest --scale: beyond it every piece is one pixel.
constexpr int32_t kMaxPreviewScale = 65536;

// Where a job works, in job units, right and bottom excluded: the pixels its rows write and the
// points of its cuts (the travel between cuts runs from one cut's end to the next one's start).
struct WorkBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  void Add(int32_t x0, int32_t y0, int32_t x1, int32_t y1);  // takes in [x0, x1) x [y0, y1)
};
// Reads the job once for its work. Returns false with `error` set when the job is not valid.
bool FindWork(ByteSource& source, WorkBox& work, ReadError& error);

// The part of the piece an explained preview draws, in job units, and its scale.
struct ShownArea {
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t scale = 1;  // a picture pixel is scale / zoom job pixels; one of them is 1
  int32_t zoom = 1;
  bool wholePiece = true;
};
// A work that takes under half of the piece across or down is shown alone, with a margin of
// kShownMarginMm snapped outwards to the ticks of the scale and kept on the piece, at the scale
// that fits it (or `scale` when given); otherwise, and for an empty work, the whole piece. An area
// that fits at 1:1 is drawn larger, each job pixel a block of up to kMaxShownZoom pixels across,
// unless `scale` is given.
constexpr double kShownMarginMm = 3;
constexpr int32_t kMaxShownZoom = 8;
ShownArea ChooseShownArea(const WorkBox& work, int32_t pageWidth, int32_t pageHeight, int32_t unitsPerInch,
                          int32_t scale, int32_t fitPixels);

struct PreviewOptions {
  int32_t scale = 0;               // 1/N of the pixels; 0 chooses the smallest N that fits
  int32_t fitPixels = 2000;        // the piece's largest side when the scale is chosen
  // The piece inside a frame that explains it: a title line (name, size, resolution, power,
  // speed, the estimate), millimetre scales along the top and left edges, the piece's outline
  // and a legend of the colours. Without it the picture is the piece alone, pixel for pixel.
  bool explain = false;
  // What the stamp prints on paper: the standing face (level 0) as ink on white, mirrored back
  // to reading direction; no cuts.
  bool asPrint = false;
  std::string name;                // the title's name; the job's name when empty
  std::string settingsNote;        // added to the title (settings the job does not carry)
  std::optional<EstimateModel> estimate;  // the title's estimate, when given
  std::vector<PreviewMark> marks;
  // With `explain`: the job's work (FindWork). A small work on a large piece is drawn alone
  // (ChooseShownArea), its scales still in the piece's millimetres; without it, or with
  // wholePiece, the whole piece is drawn.
  std::optional<WorkBox> work;
  bool wholePiece = false;
};

// Draws the job read from `source` into a PNG file. Returns false with `error` set when the job
// is not valid or cannot be drawn, or when the picture cannot be written (then `pictureFault` is
// set and the message names the PNG file); no partial picture is left behind.
bool WritePreview(ByteSource& source, const std::string& pngPath, const PreviewOptions& options,
                  ReadError& error, bool& pictureFault);
// The same for a job file; an explained picture (without wholePiece or a given work) finds the
// job's work as it draws the whole piece, and reads the job a second time to draw a small work
// alone.
bool WritePreviewFile(const std::string& jobPath, const std::string& pngPath, const PreviewOptions& options,
                      ReadError& error, bool& pictureFault);
// The jobs of one piece (the cells of a test grid: same page size, rows that do not overlap)
// drawn into one picture, each job's power read from its own header. The title is the first
// job's, or options.name and options.settingsNote.
bool WritePreviewOfJobs(const std::vector<std::string>& jobs, const std::string& pngPath,
                        const PreviewOptions& options, ReadError& error, bool& pictureFault);
// The smallest N >= 1 with ceil(width / N) and ceil(height / N) both within `fitPixels`.
int32_t FitScale(int32_t width, int32_t height, int32_t fitPixels);

// Colours of the preview, for the tests that read it back.
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb kUnwrittenTint{0xC8, 0xDC, 0xF5};  // pixels no row command reached
constexpr Rgb kCutColour{0xE0, 0x00, 0x00};
constexpr Rgb kTravelColour{0x00, 0xA0, 0x30};
constexpr Rgb kNumberColour{0xE0, 0x00, 0x00};
constexpr Rgb kMarkColour{0xD0, 0x00, 0xD0};      // rings around features too fine to stand
constexpr Rgb kOutlineColour{0x30, 0x40, 0x60};   // the piece's outline and the scales
constexpr Rgb kInkColour{0x00, 0x00, 0x00};       // --as-print: what the stamp prints
constexpr Rgb kPaperColour{0xFF, 0xFF, 0xFF};

// Where the frame puts things, in picture pixels: the piece's top-left corner and the legend's
// entries (entry i at row i / 2, column i % 2; its swatch is swatch x swatch pixels at
// (legendLeft + column * legendColumn, legendTop + row * legendRow)).
struct PreviewLayout {
  int32_t width = 0, height = 0;          // of the whole picture
  int32_t pieceLeft = 0, pieceTop = 0;
  int32_t legendLeft = 0, legendTop = 0;
  int32_t legendRow = 0, legendColumn = 0;
  int32_t swatch = 0;
  int32_t fontPixels = 0;
};
// The title takes titleLines lines: three, more when one is too wide for the picture.
PreviewLayout LayoutPreview(int32_t pieceWidth, int32_t pieceHeight, size_t legendEntries,
                            size_t titleLines = 3);

enum class LegendKind { Fill, Ramp, Line, Dashed, Ring };
struct LegendEntry {
  LegendKind kind;
  Rgb colour;
  const char* text;
};
// The legend's entries, in order: as printed on paper, or the engraving (with the rings' entry
// when there are marks).
std::vector<LegendEntry> PreviewLegend(bool asPrint, bool marks);

}  // namespace stamp::jobs

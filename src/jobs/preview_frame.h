// Inside the preview: the RGB canvas, text through FreeType, and the frame around the piece
// (title, millimetre scales, outline, legend). Only preview*.cpp include this.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/jobs.h"

namespace stamp::jobs::preview {

struct Canvas {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;

  void Make(int32_t w, int32_t h, Rgb fill);
  void Plot(int32_t x, int32_t y, Rgb c);
  // Mixes c over the pixel, alpha 0..255.
  void Blend(int32_t x, int32_t y, Rgb c, uint8_t alpha);
  // x0 <= x < x1, y0 <= y < y1, clipped to the canvas.
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c);
  void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c);  // the rectangle's border
  // Copies another canvas with its top-left at (x, y).
  void Paste(const Canvas& other, int32_t x, int32_t y);
};

// Text of the picture in DejaVu Sans (fontconfig's match for it). When no face can be opened the
// text is left out and everything else is drawn.
class TextPainter {
 public:
  explicit TextPainter(int pixelSize);
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;
  int PixelSize() const { return pixelSize_; }
  int Width(const std::string& utf8);
  // The text with its baseline at y; returns the advance in pixels.
  int Draw(Canvas& canvas, int32_t x, int32_t y, const std::string& utf8, Rgb colour);

 private:
  struct Face;
  std::unique_ptr<Face> face_;
  int pixelSize_;
};

// What the title line and the legend say.
struct FrameText {
  std::string name;
  JobHeader header;
  VectorSetup vector;
  uint64_t figures = 0;
  std::string settingsNote;
  std::optional<Estimate> estimate;
  bool asPrint = false;
  size_t marks = 0;
  int32_t scale = 1;
  int32_t zoom = 1;  // a picture pixel is scale / zoom job pixels
  size_t jobs = 1;  // more than one: the cells of a grid, whose settings the note gives
  // Where the picture's pixel (0, 0) lies on the piece, in job units: the scales count the
  // piece's millimetres from its corner. A part of the piece names its millimetres in the title;
  // only the picture's edges that are the piece's own edges are outlined solid.
  double originX = 0, originY = 0;
  bool part = false;
  double shownLeftMm = 0, shownRightMm = 0, shownTopMm = 0, shownBottomMm = 0;
  bool edgeLeft = true, edgeTop = true, edgeRight = true, edgeBottom = true;
};

// The work of a job grows by a row's spans, a cut's points, a ring's extent.
void AddToWork(WorkBox& work, const RasterRow& row);
void AddToWork(WorkBox& work, const Figure& figure);
void AddToWork(WorkBox& work, const PreviewMark& mark);

// The smallest of 1, 2, 5, 10, 20, 50 ... millimetres that is at least `pixels` long; the scales'
// ticks are TickStep apart.
double ScaleStep(double pixelsPerMm, double pixels);
double TickStep(double pixelsPerMm);




// The piece's picture inside its frame.
Canvas FramePiece(const Canvas& piece, const FrameText& text);

}  // namespace stamp::jobs::preview

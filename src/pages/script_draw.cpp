// A parsed page script drawn into a device context, in page pixels (MM_TEXT), from the defaults:
// a solid black pen of width 1, a solid white brush, raster operation 13, black text on a
// transparent background placed by the top-left corner of its cell.
#include "pages/pages.h"

namespace stamp::pages {

// Calls run in script order, so a pen, brush or raster operation stays in force until a later call
// changes it. The numbers of a call are indexed without a size check and rely on ParsePageScript
// having stored enough of them, in this order.
void DrawPageScript(host::dc::DeviceContext& dc, const Script& script) {
  using namespace host::dc;
  using Op = ScriptCall::Op;
  dc.SetMapMode(MM_TEXT);
  dc.SelectPen(CreatePen(host::PS_SOLID, 1, 0));
  dc.SelectBrush(CreateSolidBrush(0x00FFFFFF));
  dc.SetROP2(host::R2_COPYPEN);
  dc.SetBkMode(host::TRANSPARENT);
  dc.SetTextColor(0);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  for (const ScriptCall& c : script.calls) {
    const std::vector<int32_t>& n = c.numbers;
    switch (c.op) {
      case Op::Pen:
        dc.SelectPen(CreatePen(c.style, n[0], c.colour));
        break;
      case Op::Brush:
        if (c.style == host::BS_SOLID) dc.SelectBrush(CreateSolidBrush(c.colour));
        else if (c.style == host::BS_HATCHED) dc.SelectBrush(CreateHatchBrush(c.hatch, c.colour));
        else dc.SelectBrush(CreateHollowBrush());
        break;
      case Op::Rop2:
        dc.SetROP2(n[0]);
        break;
      case Op::Polyline:
      case Op::Polygon: {
        std::vector<PointD> points;
        // Numbers are taken in pairs, so 10 20 30 40 gives the points (10,20) and (30,40).
        for (size_t i = 0; i + 1 < n.size(); i += 2) points.push_back(PointD{double(n[i]), double(n[i + 1])});
        if (c.op == Op::Polyline) {
          dc.Polyline(points);
        } else {
          dc.SetPolyFillMode(c.style);
          dc.Polygon(points);
        }
        break;
      }
      case Op::Rectangle:
        dc.Rectangle(RectD{double(n[0]), double(n[1]), double(n[2]), double(n[3])});
        break;
      case Op::Ellipse:
        dc.Ellipse(RectD{double(n[0]), double(n[1]), double(n[2]), double(n[3])});
        break;
      case Op::Pixel:
        dc.SetPixel(n[0], n[1], c.colour);
        break;
      case Op::Text:
        // The font is selected for each text call, so the defaults above need none; n[2] is the
        // size.
        dc.SelectFont(CreateFont(double(n[2]), c.face));
        dc.TextOut(n[0], n[1], c.text);
        break;
      case Op::Image: {
        const auto* info = c.image->Info();
        const int w = info->bmiHeader.biWidth;
        // A negative biHeight marks a DIB stored top-down, so the sign is dropped to get the row
        // count. The whole picture is the source, stretched to the W and H of the call.
        const int h = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
        dc.StretchDIBits(n[0], n[1], n[2], n[3], 0, 0, w, h, c.image, host::SRCCOPY);
        break;
      }
    }
  }
}

void DrawImagePage(host::dc::DeviceContext& dc, const Image& image) {
  const double res = dc.Resolution() > 0 ? dc.Resolution() : 300;
  // A density of 1 or less counts as not given and becomes 300. An image 600 pixels wide at 300
  // dpi on a 600 dpi device is drawn 1200 wide.
  const double dpiX = image.dpiX > 1 ? image.dpiX : 300;
  const double dpiY = image.dpiY > 1 ? image.dpiY : 300;
  const double w = image.width * res / dpiX, h = image.height * res / dpiY;
  dc.SetMapMode(host::dc::MM_TEXT);
  dc.StretchDIBits(0, 0, w, h, 0, 0, image.width, image.height, image.dib, host::SRCCOPY);
}

}  // namespace stamp::pages

// The capability block: a built-in template for code 302, completed from the job type, the
// resolution and the page size. Also the maximum pen width, which ENUMOBJ shares.
#include "driver/driver.h"
#include "driver/gdiinfo.h"
#include "host/kernel.h"

namespace stamp {

namespace {

// Capability bits as the host defines them.
enum : int16_t {
  DT_PLOTTER = 0, DT_RASPRINTER = 2,
  CC_CIRCLES = 1, CC_ELLIPSES = 8, CC_WIDE = 16, CC_STYLED = 32, CC_WIDESTYLED = 64,
  LC_POLYLINE = 2, LC_WIDE = 16, LC_STYLED = 32, LC_WIDESTYLED = 64,
  PC_POLYGON = 1, PC_RECTANGLE = 2, PC_SCANLINE = 8, PC_WIDE = 16, PC_STYLED = 32,
  PC_WIDESTYLED = 64,
  CP_RECTANGLE = 1,
  RC_BITBLT = 1, RC_BANDING = 2, RC_SCALING = 4, RC_BITMAP64 = 8, RC_GDI20_OUTPUT = 0x10,
  RC_DIBTODEV = 0x200, RC_STRETCHDIB = 0x2000,
  DC_SPDevice = 1
};

constexpr int16_t kTemplateCode = 302;

// The metric and twips viewports report y as minus the resolution, as the template holds it: the
// host's metric mapping modes then keep y growing upward, as applications expect of them.
constexpr host::GDIINFO kGdiInfoTemplate = {
    .dpVersion = 0x030A,
    .dpTechnology = DT_RASPRINTER,
    .dpHorzSize = 0,
    .dpVertSize = 0,
    .dpHorzRes = 0,
    .dpVertRes = 0,
    .dpBitsPixel = 1,
    .dpPlanes = 1,
    .dpNumBrushes = 17,
    .dpNumPens = 10,
    .dpFutureUse = 0,
    .dpNumFonts = 0,
    .dpNumColors = 2,
    .dpDEVICEsize = 0,
    .dpCurves = CC_CIRCLES | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED,
    .dpLines = 0,
    .dpPolygonals = PC_POLYGON | PC_SCANLINE,
    .dpText = 0,
    .dpClip = CP_RECTANGLE,
    .dpRaster = RC_BITBLT | RC_BANDING | RC_SCALING | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DIBTODEV |
                RC_STRETCHDIB,
    .dpAspectX = kTemplateCode,
    .dpAspectY = kTemplateCode,
    .dpAspectXY = 427,
    .dpStyleLen = 854,
    .dpMLoWin = {254, 254},
    .dpMLoVpt = {kTemplateCode, -kTemplateCode},
    .dpMHiWin = {2540, 2540},
    .dpMHiVpt = {kTemplateCode, -kTemplateCode},
    .dpELoWin = {100, 100},
    .dpELoVpt = {kTemplateCode, -kTemplateCode},
    .dpEHiWin = {1000, 1000},
    .dpEHiVpt = {kTemplateCode, -kTemplateCode},
    .dpTwpWin = {1440, 1440},
    .dpTwpVpt = {kTemplateCode, -kTemplateCode},
    .dpLogPixelsX = kTemplateCode,
    .dpLogPixelsY = kTemplateCode,
    .dpDCManage = DC_SPDevice,
    .dpCaps1 = 2,
    .dpReserved = {0, 0, 0, 0, 0, 0, 0},
};
static_assert(kGdiInfoTemplate.dpRaster == 0x221F);
static_assert(kGdiInfoTemplate.dpCurves == 121);

constexpr int16_t kLineCaps = LC_POLYLINE | LC_WIDE | LC_STYLED | LC_WIDESTYLED;            // 114
constexpr int16_t kRectangleCaps = PC_RECTANGLE | PC_WIDE | PC_STYLED | PC_WIDESTYLED;       // 114
static_assert(kLineCaps == 114 && kRectangleCaps == 114);

}  // namespace

int16_t MaxPenWidth(int16_t resolutionY) {
  const uint16_t version = host::GetHostVersion();
  const unsigned major = version & 0xFF;
  const unsigned minor = version >> 8;
  if (major <= 3 && minor <= 1) return 1;   // Windows 3.0 draws no wide pens for the driver
  return int16_t(RoundHalfUp(0.05 * resolutionY));
}

void FillGdiInfo(host::GDIINFO* info, int16_t jobType, const PageGeometry& g) {
  *info = kGdiInfoTemplate;
  if (jobType != 0) {
    info->dpTechnology = DT_PLOTTER;
    info->dpLines = kLineCaps;
    info->dpPolygonals = jobType == 1 ? kRectangleCaps : int16_t(kRectangleCaps | PC_POLYGON | PC_SCANLINE);
  }
  info->dpNumBrushes = 17;
  info->dpNumPens = int16_t(10 * MaxPenWidth(g.resolutionY));
  info->dpNumColors = 2;
  info->dpDEVICEsize = DeviceRecordSize();

  int16_t aspectX = 0, aspectY = 0, aspectXY = 0;
  if (LookupAspect(g.resolutionX, &aspectX, &aspectY, &aspectXY)) {
    info->dpAspectX = aspectX;
    info->dpAspectY = aspectY;
    info->dpAspectXY = aspectXY;
    info->dpStyleLen = int16_t(2 * aspectXY);
  }
  for (host::POINT* viewport : {&info->dpMLoVpt, &info->dpMHiVpt, &info->dpELoVpt,
                                &info->dpEHiVpt, &info->dpTwpVpt}) {
    viewport->x = g.resolutionX;
    viewport->y = int16_t(-int32_t(g.resolutionY));
  }
  info->dpLogPixelsX = g.resolutionX;
  info->dpLogPixelsY = g.resolutionY;

  info->dpHorzSize = int16_t(g.pageWidth / 10);
  info->dpVertSize = int16_t(g.pageLength / 10);
  info->dpHorzRes = g.pixelsAcross;
  info->dpVertRes = g.pixelsDown;
}

}  // namespace stamp

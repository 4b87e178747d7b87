// The setup dialog template "ORVDIAL": 59 controls in template order, which is also the order
// the keyboard walks them. Positions and sizes are dialog units.
#include <strings.h>

#include "dialog/dialog.h"

namespace stamp {
namespace {

using host::ControlKind;
using K = ControlKind;
constexpr uint16_t TAB = host::CS_TABSTOP;
constexpr uint16_t CENTER = host::CS_CENTER;
constexpr uint16_t RIGHT = host::CS_RIGHT;
constexpr uint16_t BORDER = host::CS_BORDER;
constexpr uint16_t HIDDEN = host::CS_HIDDEN;
constexpr uint16_t SORTED = host::CS_SORTED;
constexpr uint16_t DEFAULT = host::CS_DEFAULT;
constexpr int16_t NONE = host::kNoControlId;

constexpr host::DialogControl kControls[] = {
    {1004, K::GroupBox, "Piece Size", 5, 82, 94, 51, 0},
    {17, K::Label, "Horizontal:", 12, 97, 34, 8, 0},
    {10, K::Edit, "", 52, 96, 33, 12, BORDER | TAB},
    {16, K::Label, "Vertical:", 12, 113, 26, 8, 0},
    {11, K::Edit, "", 52, 112, 33, 12, BORDER | TAB},
    {1013, K::CheckBox, "Rate Automatic", 60, 15, 61, 10, TAB},
    {61, K::GroupBox, "Raster", 134, 1, 121, 56, 0},
    {28, K::Label, "Speed", 146, 13, 22, 8, 0},
    {27, K::ScrollBar, "", 171, 11, 70, 10, TAB},
    {33, K::Label, "1%", 171, 22, 11, 8, 0},
    {43, K::Label, "50%", 196, 22, 20, 8, CENTER},
    {35, K::Label, "100%", 222, 22, 19, 8, RIGHT},
    {29, K::Label, "Power", 146, 36, 22, 8, 0},
    {26, K::ScrollBar, "", 171, 34, 70, 10, TAB},
    {32, K::Label, "0%", 171, 45, 11, 8, 0},
    {44, K::Label, "50%", 196, 45, 20, 8, CENTER},
    {37, K::Label, "100%", 222, 45, 19, 8, RIGHT},
    {62, K::GroupBox, "Vector", 134, 59, 121, 79, 0},
    {30, K::Label, "Speed", 145, 71, 22, 8, 0},
    {25, K::ScrollBar, "", 170, 69, 70, 10, TAB},
    {39, K::Label, "1%", 170, 80, 11, 8, 0},
    {45, K::Label, "50%", 196, 80, 20, 8, CENTER},
    {38, K::Label, "100%", 221, 80, 19, 8, RIGHT},
    {31, K::Label, "Power", 145, 94, 22, 8, 0},
    {24, K::ScrollBar, "", 170, 92, 70, 10, TAB},
    {34, K::Label, "0%", 170, 103, 11, 8, 0},
    {46, K::Label, "50%", 196, 103, 20, 8, CENTER},
    {36, K::Label, "100%", 221, 103, 19, 8, RIGHT},
    {40, K::Label, "Rate", 145, 117, 22, 8, 0},
    {41, K::ScrollBar, "", 170, 115, 70, 10, TAB},
    {42, K::Label, "1", 170, 126, 11, 8, 0},
    {48, K::Label, "50", 196, 126, 20, 8, CENTER},
    {55, K::Label, "100", 222, 126, 19, 8, RIGHT},
    {56, K::GroupBox, "Configurations", 5, 140, 115, 52, 0},
    {64, K::GroupBox, "Shoulders", 134, 140, 104, 52, 0},
    {226, K::ScrollBar, "", 142, 155, 88, 10, 0},
    {221, K::Label, "Min", 142, 166, 14, 8, 0},
    {224, K::Label, "0", 142, 175, 14, 8, CENTER},
    {222, K::Label, "25", 177, 166, 18, 8, CENTER},
    {1009, K::Label, "mils", 177, 175, 18, 8, CENTER},
    {223, K::Label, "Max", 216, 166, 14, 8, RIGHT},
    {225, K::Label, "50", 216, 175, 14, 8, CENTER},
    {NONE, K::GroupBox, "Widening", 244, 140, 74, 52, 0},
    {1011, K::ScrollBar, "", 249, 155, 64, 10, 0},
    {227, K::Label, "Min", 249, 166, 14, 8, 0},
    {230, K::Label, "0", 249, 175, 14, 8, CENTER},
    {231, K::Label, "3", 272, 166, 18, 8, CENTER},
    {1010, K::Label, "mils", 272, 175, 18, 8, CENTER | HIDDEN},
    {228, K::Label, "Max", 299, 166, 14, 8, RIGHT},
    {229, K::Label, "6", 299, 175, 14, 8, CENTER},
    {1, K::PushButton, "OK", 266, 7, 50, 14, DEFAULT | TAB},
    {2, K::PushButton, "Cancel", 266, 29, 50, 14, TAB},
    {53, K::PushButton, "About", 266, 51, 50, 14, TAB},
    {NONE, K::Label, "Resolutions", 5, 5, 48, 7, 0},
    {1014, K::DropDownList, "", 5, 15, 48, 65, SORTED | TAB},
    {1012, K::CheckBox, "Auto Focus", 60, 35, 51, 10, TAB},
    {52, K::DropDownCombo, "", 13, 150, 96, 55, SORTED | TAB},
    {54, K::PushButton, "&Delete", 13, 170, 24, 14, TAB},
    {1003, K::PushButton, "&Save", 85, 170, 24, 14, TAB},
};
static_assert(sizeof(kControls) / sizeof(kControls[0]) == kSetupControlCount);

}  // namespace

const host::DialogTemplate kSetupTemplate = {
    kSetupTemplateName, "Orvane Stamp Tessan Laser Setup", "MS Sans Serif", 8, true, true,
    10, 20, 323, 197, kControls, kSetupControlCount,
};

const host::DialogTemplate* FindDialogResource(const char* name) {
  if (name == nullptr) return nullptr;
  return strcasecmp(name, kSetupTemplateName) == 0 ? &kSetupTemplate : nullptr;
}

}  // namespace stamp

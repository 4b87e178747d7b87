// The host's 41 standard paper sizes, row n - 1 for paper number n, sizes in tenths of a
// millimetre with fractions cut toward zero. x is the page width, y the page length; they follow
// the order of the two sizes in the name, except "A5 148 x 210 mm", whose x holds the long side as
// every other row does. Names are Windows-1252 text: row 22 holds 0xBE, the fraction three
// quarters.
#include "driver/driver.h"

namespace stamp {

constexpr PaperEntry PaperTable[kPaperCount] = {
    {"Letter 11 x 8 1/2in", 2794, 2159},
    {"Letter Small 11 x 8 1/2in", 2794, 2159},
    {"Tabloid 17 x 11 in", 4318, 2794},
    {"Ledger 11 x 17 in", 2794, 4318},
    {"Legal 14 x 8 1/2 in", 3556, 2159},
    {"Statement 8 1/2 x 5 1/2 in", 2159, 1397},
    {"Executive 10 1/2 x 7 1/4 in", 2667, 1841},
    {"A3 420 x 297 mm", 4200, 2970},
    {"A4 297 x 210 mm", 2970, 2100},
    {"A4 Small 297 x 210 mm", 2970, 2100},
    {"A5 148 x 210 mm", 2100, 1480},
    {"B4 354 x 250 mm", 3540, 2500},
    {"B5 257 x 182 mm", 2570, 1820},
    {"Folio 13 x 8 1/2 in", 3302, 2159},
    {"Quarto 275 x 215 mm", 2750, 2150},
    {"14 x 10 in", 3556, 2540},
    {"17 x 11 in", 4318, 2794},
    {"Note 11 x 8 1/2 in", 2794, 2159},
    {"Envelope #9 8 7/8 x 3 7/8 in", 2254, 984},
    {"Envelope #10 9 1/2 x 4 1/8 in", 2413, 1047},
    {"Envelope #11 10 3/8 x 4 1/2 in", 2635, 1143},
    {"Envelope #12 11 x 4 \xBE in", 2794, 1206},
    {"Envelope #14 11 1/2 x 5 in", 2921, 1270},
    {"C size sheet 22 x 17 in", 5588, 4318},
    {"D size sheet", 8636, 5588},
    {"E size sheet", 11176, 8636},
    {"Envelope DL 220 x 110 mm", 2200, 1100},
    {"Envelope C5 229 x 162 mm", 2290, 1620},
    {"Envelope C3 458 x 324 mm", 4580, 3240},
    {"Envelope C4 324 x 229 mm", 3240, 2290},
    {"Envelope C6 162 x 114 mm", 1620, 1140},
    {"Envelope C65 229 x 114 mm", 2290, 1140},
    {"Envelope B4 353 x 250 mm", 3530, 2500},
    {"Envelope B5 250 x 176 mm", 2500, 1760},
    {"Envelope B6 125 x 176 mm", 1250, 1760},
    {"Envelope 230 x 110 mm", 2300, 1100},
    {"Envelope Monarch 7.5 x 3.875 in", 1905, 984},
    {"6 3/4 Envelope 6 1/2 x 3 5/8 in", 1651, 920},
    {"US Std Fanfold 11 x 14 7/8 in", 2794, 3778},
    {"German Std Fanfold 12 x 8 1/2 in", 3048, 2159},
    {"German Legal Fanfold 13 x 8 1/2 in", 3302, 2159},
};

constexpr bool NamesFitTheirSlots() {
  for (const auto& row : PaperTable) {
    int n = 0;
    while (row.name[n] != '\0') ++n;
    if (n > 63) return false;  // DC_PAPERNAMES hands out 64-byte slots
  }
  return true;
}
static_assert(NamesFitTheirSlots());

}  // namespace stamp

// Jobs written by hand, command by command, as the driver writes them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace stamp::jobs::test {

// The format must take exactly one int, and snprintf cuts the result at 63 characters. Sequences
// with a literal percent sign, such as the one before 1B in VectorPart, are added as plain
// strings, since here the sign would start a conversion.
inline std::string Fmt(const char* format, int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

inline std::string Header(const std::string& name = "Test", int autoFocus = 1, int units = 1200) {
  return std::string("\033%-12345X") + "@PJL JOB NAME=" + name + " \r\n" + "\033E" +
         "@PJL ENTER LANGUAGE=PCL \r\n" + Fmt("\033&y%01dA", autoFocus) + "\033&l0U" + "\033&l0Z" +
         Fmt("\033&u%dD", units);
}

// The raster set-up up to the point where a vector-only job stops.
inline std::string SetupStart(int dpi = 1200) {
  return std::string("\033*p0X\033*p0Y") + Fmt("\033*t%dR", dpi) + "\033*r0F";
}

// Height comes before width here, while VectorPart takes width first; both are plain ints, so a
// swap compiles silently.
inline std::string SetupRest(int power, int speed, int height, int width, int compression) {
  return Fmt("\033&y%03dP", power) + Fmt("\033&z%03dS", speed) + Fmt("\033*r%dT", height) +
         Fmt("\033*r%dS", width) + "\033*r1A" + Fmt("\033*b%dM", compression);
}

inline std::string Row(int y) { return Fmt("\033*p%dY", y); }
inline std::string Column(int x) { return Fmt("\033*p%dX", x); }

// The count equals the number of bytes that follow; an empty vector gives a count of 0 and no
// data.
inline std::string Raw(const std::vector<uint8_t>& levels) {
  std::string s = Fmt("\033*b%dW", static_cast<int>(levels.size()));
  s.append(levels.begin(), levels.end());
  return s;
}
// The count is in pixels, yet one byte follows. The level must stay below 0x80, because Ramp uses
// that bit as its mark.
inline std::string Flat(unsigned count, uint8_t level) {
  return Fmt("\033*b%dW", static_cast<int>(count)) + static_cast<char>(level);
}
// Two bytes carry the whole ramp, the first with its high bit set: Ramp(3, 6, 8) sends 0x86 0x08
// for levels 6, 7, 8.
inline std::string Ramp(unsigned count, uint8_t first, uint8_t last) {
  return Fmt("\033*b%dW", static_cast<int>(count)) + static_cast<char>(first | 0x80) +
         static_cast<char>(last);
}

// Stops after PA; so that a caller can append cut settings and pen moves before Trailer.
inline std::string VectorPart(bool endOfRaster = true, int rate = 50, int power = 50, int speed = 50,
                               int width = 600, int height = 480) {
  std::string s = endOfRaster ? "\033*rC" : "";
  s += Fmt("\033&y%03dR", rate);
  s += "\033%1B";
  s += "IN;" + Fmt("YP%03d", power) + ";" + Fmt("ZS%03d", speed) + ";";
  s += "IP" + Fmt("%d", 0) + "," + Fmt("%d", 0) + "," + Fmt("%d", width) + "," + Fmt("%d", height) +
       ";SC;SP1;PA;";
  return s;
}
inline std::string CutSettings(int power = 50, int speed = 50) {
  return Fmt("YP%03d", power) + ";" + Fmt("ZS%03d", speed) + ";";
}

inline std::string Trailer() { return std::string("\033E") + "\033%-12345X" + "@PJL EOJ \r\n "; }

// A small raster job of the given rows (already written) with no cuts.
inline std::string RasterJob(const std::string& rows, int width, int height, int compression = 7,
                             int power = 50) {
  // The compression must suit the rows passed in: 7 for Raw, 2 for Flat and Ramp.
  return Header() + SetupStart() + SetupRest(power, 25, height, width, compression) + rows +
         VectorPart(true, 50, 50, 50, width, height) + Trailer();
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace stamp::jobs::test

// The job frame: the PJL header that names the job and enters PCL, the PCL raster set-up with
// the laser's power and speed, and the trailer that resets the engraver and ends the PJL job.
//
// Every line is one spooler write; a line with a parameter is formatted into a 1024-byte buffer
// with the host's formatted print (16-bit %d). Spooler results are not examined.
#include <cstring>
#include <string_view>

#include "driver/driver.h"
#include "host/spool.h"
#include "host/user.h"

namespace stamp {

namespace {

constexpr std::string_view kUniversalExit = "\033%-12345X";
constexpr std::string_view kReset = "\033E";
constexpr std::string_view kEnterPcl = "@PJL ENTER LANGUAGE=PCL \r\n";
constexpr std::string_view kUnitsOff = "\033&l0U";
constexpr std::string_view kZeroOffset = "\033&l0Z";
constexpr std::string_view kStartRaster = "\033*r1A";
constexpr std::string_view kEndOfJob = "@PJL EOJ \r\n ";   // ends with a space after the line end
static_assert(kUniversalExit.size() == 9 && kEnterPcl.size() == 26 && kEndOfJob.size() == 12);

constexpr std::string_view kJobLinePrefix = "@PJL JOB NAME=";
constexpr std::string_view kJobLineSuffix = " \r\n";
// The longest job name whose line still fits the line buffer with its end " \r\n".
constexpr size_t kMaxJobName =
    size_t(host::kFormatBufferSize) - 1 - kJobLinePrefix.size() - kJobLineSuffix.size();
static_assert(kMaxJobName == 1006);

constexpr int16_t kDefaultRasterSpeed = 25;   // stands in for a speed of 0

void Write(const DeviceRecord* device, std::string_view bytes) {
  host::WriteSpool(device->spoolJob, bytes.data(), uint32_t(bytes.size()));
}

void WriteFormatted(const DeviceRecord* device, const char* line, int length) {
  host::WriteSpool(device->spoolJob, line, uint32_t(length));
}

// The job name as the job line carries it: at most kMaxJobName characters, and control
// characters (a line end, an escape) made '_' so that the name cannot end the PJL line and start
// commands of its own.
void PrepareJobName(const char* jobName, char (&name)[kMaxJobName + 1]) {
  size_t n = 0;
  for (; jobName != nullptr && jobName[n] != '\0' && n < kMaxJobName; ++n) {
    const unsigned char c = static_cast<unsigned char>(jobName[n]);
    name[n] = (c < 0x20 || c == 0x7F) ? '_' : char(c);
  }
  name[n] = '\0';
}

}  // namespace

int16_t WriteJobHeader(DeviceRecord* device, const char* jobName) {
  char line[host::kFormatBufferSize];
  char name[kMaxJobName + 1];
  PrepareJobName(jobName, name);

  Write(device, kUniversalExit);
  WriteFormatted(device, line, host::FormatPrint(line, "@PJL JOB NAME=%s \r\n", name));
  Write(device, kReset);
  Write(device, kEnterPcl);
  WriteFormatted(device, line, host::FormatPrint(line, "\033&y%01dA", device->AutoFocus != 0 ? 1 : 0));
  Write(device, kUnitsOff);
  Write(device, kZeroOffset);
  WriteFormatted(device, line, host::FormatPrint(line, "\033&u%dD", NominalDpi(device->resolutionX)));
  return 1;
}

void WriteRasterSetup(DeviceRecord* device) {
  char line[host::kFormatBufferSize];
  WriteFormatted(device, line, host::FormatPrint(line, "\033*p%dX\033*p%dY", 0, 0));
  WriteFormatted(device, line,
                 host::FormatPrint(line, "\033*t%dR\033*r0F", NominalDpi(device->resolutionX)));
  if (device->JobType == 1) return;   // vector only: no raster image follows

  const int16_t speed = device->RasterSpeed != 0 ? device->RasterSpeed : kDefaultRasterSpeed;
  WriteFormatted(device, line,
                 host::FormatPrint(line, "\033&y%03dP\033&z%03dS", device->RasterPower, speed));
  WriteFormatted(device, line, host::FormatPrint(line, "\033*r%dT\033*r%dS", device->pixelsDown,
                                                 device->pixelsAcross));
  Write(device, kStartRaster);
  WriteFormatted(device, line, host::FormatPrint(line, "\033*b%dM", device->Compression));
  EnsureBandMemory(device);
}

void WriteJobTrailer(DeviceRecord* device) {
  Write(device, kReset);
  Write(device, kUniversalExit);
  Write(device, kEndOfJob);
}

}  // namespace stamp

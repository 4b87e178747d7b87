// stamp testgrid -o FOLDER: the jobs of a test grid for a new rubber, one job per cell, and one
// preview of the whole grid.
//
//   power × speed (default)        shoulders × widening
//   ┌──────┬──────┬──────┐         columns: the first list (power, or shoulders)
//   │P40   │P60   │P80   │ S20     rows:    the second list (speed, or widening)
//   ├──────┼──────┼──────┤
//   │P40   │P60   │P80   │ S40     Every cell is a small test stamp at its place on one piece:
//   └──────┴──────┴──────┘         a fence, a cut around it, bars of 0.1 to 0.5 mm, two dots,
//                                  text of 4 and 6 points and a label of its values.
//
// A cell is a page script of its own, printed through the print path with its values as --set
// changes on top of the device's settings (and --preset, --set), so each job carries one power
// and one speed (or one shoulder width and widening) and sits where it will on the piece.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app.h"
#include "app/estimate_settings.h"
#include "app/print_job.h"
#include "driver/driver.h"
#include "jobs/jobs.h"

namespace stamp::app {
namespace {

constexpr double kMarginMm = 2.0;  // around the grid
constexpr int kMaxCells = 8;       // per side

struct Axis {
  const char* key;    // the profile key each value sets
  const char* label;  // in the cell's label
  int lo, hi;
};
constexpr Axis kPower{"RasterPower", "P", 0, 100};
constexpr Axis kSpeed{"RasterSpeed", "S", 1, 100};
constexpr Axis kShoulders{"Stamp.Shoulders", "Sh", 0, 50};
constexpr Axis kWidening{"Stamp.Bits", "W", 0, 6};

struct GridArgs {
  std::string output;
  std::string grid = "power-speed";
  std::vector<int> powers{40, 60, 80, 100};
  std::vector<int> speeds{20, 40, 60};
  std::vector<int> shoulders{0, 15, 30, 45};
  std::vector<int> widenings{0, 1, 2};
  double cellMm = 15;
  std::string preset;
  std::vector<std::string> sets;
};

void CheckValues(const Axis& axis, const std::vector<int>& values, const char* option) {
  if (values.empty() || values.size() > size_t(kMaxCells))
    throw CommandError{std::string(option) + " takes 1 to " + std::to_string(kMaxCells) + " values"};
  for (int v : values)
    if (v < axis.lo || v > axis.hi)
      throw CommandError{std::string(option) + ": " + std::to_string(v) + " is outside " + std::to_string(axis.lo) +
                         " to " + std::to_string(axis.hi)};
}

// A cell's page script: page pixels at `ppi`, the cell's top-left at (x0, y0) millimetres.
std::string CellPage(double ppi, double x0, double y0, double cell, const std::string& label) {
  auto px = [ppi](double mm) { return std::to_string(std::lround(mm * ppi / 25.4)); };
  auto at = [&](double x, double y) { return px(x0 + x) + " " + px(y0 + y); };
  std::string s = "# one cell of a test grid\n";
  s += "pen solid 1 #000000\nbrush hollow\n";
  s += "rectangle " + at(0.3, 0.3) + " " + at(cell - 0.3, cell - 0.3) + "\n";  // the fence
  s += "rectangle " + at(0.8, 0.8) + " " + at(cell - 0.8, cell - 0.8) + "\n";  // the cut
  s += "pen null 1 #000000\nbrush solid #000000\n";
  s += "text " + at(1.6, 1.4) + " " + px(2.2) + " \"" + label + "\"\n";
  // Bars of 0.1, 0.2, 0.3 and 0.5 mm.
  const double widths[] = {0.1, 0.2, 0.3, 0.5};
  double x = 1.8;
  for (double w : widths) {
    s += "rectangle " + at(x, 4.8) + " " + at(x + w, cell - 2.2) + "\n";
    x += w + 0.9;
  }
  // Dots of 0.3 and 0.6 mm, text of 4 and 6 points (character heights 1.4 and 2.1 mm).
  const double right = cell * 0.55;
  s += "ellipse " + at(right, 5.0) + " " + at(right + 0.3, 5.3) + "\n";
  s += "ellipse " + at(right + 1.5, 4.85) + " " + at(right + 2.1, 5.45) + "\n";
  s += "text " + at(right, 6.6) + " " + px(1.4) + " \"Aa4\"\n";
  s += "text " + at(right, 8.6) + " " + px(2.1) + " \"Aa6\"\n";
  return s;
}

void RunTestgrid(const CommonOptions& options, const GridArgs& args) {
  if (args.output.empty()) throw CommandError{"give the folder for the jobs and the preview with -o FOLDER"};
  const bool powerSpeed = args.grid == "power-speed";
  if (!powerSpeed && args.grid != "shoulders-widening")
    throw CommandError{"--grid takes power-speed or shoulders-widening"};
  if (!(std::isfinite(args.cellMm) && args.cellMm >= 12 && args.cellMm <= 60))
    throw CommandError{"--cell takes millimetres from 12 to 60"};
  const Axis& across = powerSpeed ? kPower : kShoulders;
  const Axis& down = powerSpeed ? kSpeed : kWidening;
  const std::vector<int>& columns = powerSpeed ? args.powers : args.shoulders;
  const std::vector<int>& rows = powerSpeed ? args.speeds : args.widenings;
  CheckValues(across, columns, powerSpeed ? "--powers" : "--shoulders");
  CheckValues(down, rows, powerSpeed ? "--speeds" : "--widenings");

  std::error_code made;
  std::filesystem::create_directories(args.output, made);
  if (!std::filesystem::is_directory(args.output))
    throw CommandError{args.output + ": cannot make the folder" + (made ? ": " + made.message() : "")};

  // The piece: the grid and its margin, in tenths of a millimetre as the profile keeps it.
  const double widthMm = 2 * kMarginMm + columns.size() * args.cellMm;
  const double heightMm = 2 * kMarginMm + rows.size() * args.cellMm;
  PrintRequest base;
  base.preset = args.preset;
  base.sets = args.sets;
  base.sets.push_back("PaperType=0");
  base.sets.push_back("PieceWidth=" + std::to_string(std::lround(widthMm * 10)));
  base.sets.push_back("PieceLength=" + std::to_string(std::lround(heightMm * 10)));
  UseProfile(options);
  const DeviceSettings settings = BuildPrintSettings(options, base);
  int16_t ppi = 0, vertical = 0;
  NormalizeResolution(settings.dmPrintQuality, &ppi, &vertical);
  if (ppi <= 0) ppi = 161;

  const std::filesystem::path scratch = std::filesystem::path(args.output) / ".testgrid-pages";
  std::filesystem::create_directories(scratch, made);
  std::vector<std::string> jobs;
  const jobs::EstimateModel model = ReadEstimateModel(options);
  double seconds = 0;
  try {
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < columns.size(); ++c) {
        const std::string label = std::string(across.label) + std::to_string(columns[c]) + " " + down.label +
                                  std::to_string(rows[r]);
        std::string name = powerSpeed ? "power" + std::to_string(columns[c]) + "-speed" + std::to_string(rows[r])
                                      : "shoulders" + std::to_string(columns[c]) + "-widening" + std::to_string(rows[r]);
        const std::string page = (scratch / (name + ".page")).string();
        std::ofstream(page) << CellPage(ppi, kMarginMm + c * args.cellMm, kMarginMm + r * args.cellMm, args.cellMm, label);
        PrintRequest request = base;
        request.page = page;
        request.output = (std::filesystem::path(args.output) / (name + ".prn")).string();
        request.documentName = name;
        request.sets.push_back(std::string(across.key) + "=" + std::to_string(columns[c]));
        request.sets.push_back(std::string(down.key) + "=" + std::to_string(rows[r]));
        PrintPage(options, request);
        jobs.push_back(request.output);
        const jobs::Estimate e = EstimateJobFile(request.output, model);
        seconds += e.seconds;
        std::printf("%s  %s\n", request.output.c_str(), jobs::DurationText(e.seconds).c_str());
      }
    }
  } catch (...) {
    std::filesystem::remove_all(scratch, made);
    throw;
  }
  std::filesystem::remove_all(scratch, made);

  jobs::PreviewOptions preview;
  preview.explain = true;
  preview.name = "test grid";
  auto list = [](const std::vector<int>& v) {
    std::string text;
    for (int x : v) text += (text.empty() ? "" : ",") + std::to_string(x);
    return text;
  };
  preview.settingsNote = powerSpeed ? "power " + list(columns) + " % across, speed " + list(rows) + " % down"
                                    : "shoulders " + list(columns) + " mils across, widening " + list(rows) + " px down";
  preview.settingsNote += " · all cells " + jobs::DurationText(seconds);
  const std::string png = (std::filesystem::path(args.output) / "grid.png").string();
  jobs::ReadError error;
  bool pictureFault = false;
  if (!jobs::WritePreviewOfJobs(jobs, png, preview, error, pictureFault)) throw CommandError{error.Text()};
  std::printf("%s  the whole grid; every cell %s\n", png.c_str(), jobs::DurationText(seconds).c_str());
}

}  // namespace

void AddTestgridCommand(CLI::App& app, CommonOptions& options) {
  auto args = std::make_shared<GridArgs>();
  CLI::App* command = app.add_subcommand(
      "testgrid", "the jobs of a test grid for a new rubber (one job per cell) and a preview of the grid");
  command->add_option("-o,--output", args->output, "folder for the jobs and grid.png")->required();
  command->add_option("--grid", args->grid, "power-speed (default) or shoulders-widening");
  command->add_option("--powers", args->powers, "raster powers across, in % (default 40 60 80 100)")->delimiter(',');
  command->add_option("--speeds", args->speeds, "raster speeds down, in % (default 20 40 60)")->delimiter(',');
  command->add_option("--shoulders", args->shoulders, "shoulder widths across, in mils (default 0 15 30 45)")->delimiter(',');
  command->add_option("--widenings", args->widenings, "widenings down, in pixels (default 0 1 2)")->delimiter(',');
  command->add_option("--cell", args->cellMm, "side of a cell in millimetres (default 15)");
  command->add_option("--preset", args->preset, "start from the settings of this preset");
  command->add_option("--set", args->sets, "Key=Value for every cell, e.g. PrintQuality=605 (repeatable)");
  command->callback([&options, args] { RunTestgrid(options, *args); });
}

}  // namespace stamp::app

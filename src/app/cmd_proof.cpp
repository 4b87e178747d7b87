// stamp proof JOB [--no-browser]: the job's proof as a local web page: the preview picture to
// zoom and pan, the cuts one by one in the order they are cut, the estimate of the job's time.
//
// Standard output: the page's URL as the first line. The command ends when the page is closed
// (or falls silent), or when no page was opened for 30 minutes. Exit status 0, 1 on errors.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/estimate_settings.h"
#include "app/proof_page.h"
#include "app/setup_server.h"

namespace stamp::app {
namespace {

struct ProofArgs {
  std::string job;
  bool noBrowser = false;
};

void RunProof(const CommonOptions& options, const ProofArgs& args) {
  Proof proof;
  std::string error;
  const jobs::EstimateModel model = ReadEstimateModel(options);
  if (!LoadProof(args.job, &proof, &error, &model)) throw CommandError{error, 1};
  const std::string dir = FindWebDir();
  if (dir.empty()) throw CommandError{"the page files were not found (set STAMP_WEB_DIR)", 1};
  ProofFiles files;
  if (!LoadProofFiles(dir, &files, &error)) throw CommandError{error, 1};
  ProofServer server(std::move(proof), std::move(files));
  if (!server.Start(&error)) throw CommandError{error, 1};
  // The printed URL and the browser's each hold a one-time code of their own.
  std::printf("%s\n", server.NewUrl().c_str());
  std::fflush(stdout);
  if (!args.noBrowser) OpenBrowser(server.NewUrl());
  server.Wait();
  server.Stop();
}

}  // namespace

void AddProofCommand(CLI::App& app, CommonOptions& options) {
  auto args = std::make_shared<ProofArgs>();
  CLI::App* command = app.add_subcommand(
      "proof", "show a job in the browser: its preview to zoom and pan, its cuts in cutting order, its estimate");
  command->add_option("JOB", args->job, "job file")->required();
  command->add_flag("--no-browser", args->noBrowser, "only print the page's URL; open no browser");
  command->footer(
      "The page is served on 127.0.0.1; its URL, with a one-time code, is the first line of standard\n"
      "output. The command ends when the page is closed.");
  command->callback([&options, args] { RunProof(options, *args); });
}

}  // namespace stamp::app

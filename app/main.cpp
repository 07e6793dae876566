// silkfang: the game's program. See --help.

#include <iostream>
#include <string>
#include <vector>

#include "cli/analytics_command.h"
#include "cli/options.h"
#include "cli/runner.h"
#include "cli/save_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = ParseOptions(args, error);
  if (!options) {
    std::cerr << "silkfang: " << error << "\n";
    return 2;
  }
  switch (options->mode) {
    case RunOptions::Mode::Help: std::cout << UsageText(); return 0;
    case RunOptions::Mode::Version: std::cout << "silkfang " << SILKFANG_VERSION << "\n"; return 0;
    case RunOptions::Mode::Save: return RunSaveCommand(options->subcommand, std::cout, std::cerr);
    case RunOptions::Mode::Analytics: return RunAnalyticsCommand(options->subcommand, std::cout, std::cerr);
    case RunOptions::Mode::Headless: return RunHeadless(*options, std::cout, std::cerr);
    case RunOptions::Mode::CheckContent:
      std::cerr << "silkfang: --check-content needs the content loader, which this build does not have yet\n";
      return 2;
    case RunOptions::Mode::Play:
      std::cerr << "silkfang: this build has no window yet; run it with --headless\n";
      return 2;
  }
  return 0;
}

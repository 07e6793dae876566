// silkfang: the game's program. See --help.

#include <iostream>
#include <string>
#include <vector>

#include "cli/analytics_command.h"
#include "cli/check_content.h"
#include "cli/options.h"
#include "platform/content/content.h"
#include "cli/runner.h"
#include "cli/save_command.h"
#ifdef SILKFANG_HAS_FRONTEND
#include "frontend/frontend.h"
#endif

// Turns the command line into a run mode and hands it to that mode's function, whose result
// becomes the exit code. Parsing comes first, and a failure there ends the process with 2 before
// any mode starts. Play and headless rendering depend on SILKFANG_HAS_FRONTEND; a build without it
// prints the reason and returns 2 as well.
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
    case RunOptions::Mode::Headless:
      // Headless with render set goes through RunFrontend too, because drawing needs the renderer;
      // a plain headless run works in either build.
      if (options->render) {
#ifdef SILKFANG_HAS_FRONTEND
        return RunFrontend(*options, std::cout, std::cerr);
#else
        std::cerr << "silkfang: this build has no renderer for --render\n";
        return 2;
#endif
      }
      return RunHeadless(*options, std::cout, std::cerr);
    case RunOptions::Mode::CheckContent: {
      std::string dir = options->contentDir.empty() ? engine::Content::DefaultDir() : options->contentDir;
      return RunCheckContent(dir, std::cout, std::cerr);
    }
    case RunOptions::Mode::Play:
#ifdef SILKFANG_HAS_FRONTEND
      return RunFrontend(*options, std::cout, std::cerr);
#else
      std::cerr << "silkfang: this build has no window; run it with --headless\n";
      return 2;
#endif
  }
  // Each case above returns, so only a mode value outside them gets here.
  return 0;
}

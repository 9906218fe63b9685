#include "app/console_module.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/engine_setup.hpp"
#include "console/console_app.hpp"
#include "desktop/settings_file.hpp"
#include "engine/log/console.hpp"
#include "web/web_console.hpp"

namespace tovra::app {
namespace {

int runConsole(int argc, char** argv, int port, const char* screenshotDir) {
  // A console opened from the menu or at login has no shell that set its settings: it reads
  // the settings file the headless unit reads, for every name the environment does not have.
  if (const auto file = desktop::settingsFilePath()) {
    for (const auto& warning : desktop::loadSettingsFile(*file))
      log::errorLine("WARNING - " + warning);
  }
  // Beside the window the web console runs by default, over the window's own app state.
  const auto besideService = web::consoleBesideView();
  std::optional<std::string> pictures;
  if (screenshotDir) pictures = screenshotDir;
  return console::runConsole(argc, argv, {port, pictures, prepareEngine, besideService});
}

}  // namespace
}  // namespace tovra::app

extern "C" __attribute__((visibility("default"))) int tovra_console_main(
    int argc, char** argv, int port, const char* screenshotDir) {
  static_assert(std::is_same_v<decltype(&tovra_console_main), tovra::app::ConsoleEntry>);
  return tovra::app::runConsole(argc, argv, port, screenshotDir);
}

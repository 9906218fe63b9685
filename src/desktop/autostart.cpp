#include "desktop/autostart.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "desktop/user_folders.hpp"

namespace tovra::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view entryName = "tovra.desktop";

// The home folder as text for autostartDirectory; empty when none is known.
std::string homeText() {
  const auto home = homeFolder();
  return home ? home->string() : std::string();
}

// The program to start at login: this very binary, so that an entry written by a build tree's
// tovra starts that one and the packaged one starts /usr/bin/tovra.
fs::path currentExecutable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path("tovra") : self;
}

void say(std::FILE* stream, const std::string& line) {
  std::fputs((line + '\n').c_str(), stream);
  std::fflush(stream);
}

// Writes the entry beside its final name first, so that a desktop session reading the folder
// never sees half an entry.
void writeEntry(const fs::path& folder, const std::string& text) {
  fs::create_directories(folder);
  const fs::path target = folder / entryName;
  const fs::path partial = folder / ("." + std::string(entryName) + ".new");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw fs::filesystem_error("cannot write", partial,
                                 std::make_error_code(std::errc::io_error));
    }
  }
  fs::rename(partial, target);
}

}  // namespace

std::optional<fs::path> autostartDirectory(const char* xdgConfigHome, const char* home) {
  // XDG's base directory rules say a relative XDG_CONFIG_HOME is to be ignored.
  if (xdgConfigHome && *xdgConfigHome && fs::path(xdgConfigHome).is_absolute())
    return fs::path(xdgConfigHome) / "autostart";
  if (home && *home) return fs::path(home) / ".config" / "autostart";
  return std::nullopt;
}

std::string execArgument(std::string_view argument) {
  constexpr std::string_view reserved = " \"'\\><~|&;$*?#()`";
  const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
  std::string text;
  if (quote) text += '"';
  for (const char c : argument) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw std::invalid_argument(
          "a desktop entry cannot start a program whose path holds a "
          "control character");
    if (c == '%') {
      text += "%%";
      continue;
    }
    // Inside quotes these four take a backslash; every backslash is then doubled once more,
    // because the Exec value is itself an escaped string.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) text += "\\\\";
    text += c == '\\' ? "\\\\" : std::string(1, c);
  }
  if (quote) text += '"';
  return text;
}

std::string autostartEntry(const fs::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tovra\n"
         "GenericName=Print agent\n"
         "Comment=Lets web applications print on this computer's printers\n"
         "Exec=" +
         execArgument(executable.string()) +
         "\n"
         "Icon=tovra\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

AutostartChange setAutostart(bool on) {
  const auto folder = autostartDirectory(std::getenv("XDG_CONFIG_HOME"), homeText().c_str());
  const std::string what = on ? "on" : "off";
  if (!folder)
    return {false, "tovra: cannot turn start at login " + what +
                       ": neither XDG_CONFIG_HOME nor a home folder is known"};
  const fs::path entry = *folder / entryName;
  try {
    if (on) {
      writeEntry(*folder, autostartEntry(currentExecutable()));
      return {true, "Start at login is on: " + entry.string()};
    }
    if (fs::remove(entry)) return {true, "Start at login is off: removed " + entry.string()};
    return {true, "Start at login is off (there was no " + entry.string() + ")"};
  } catch (const std::exception& error) {
    return {false, "tovra: cannot turn start at login " + what + ": " + error.what()};
  }
}

bool autostartIsOn() {
  const auto folder = autostartDirectory(std::getenv("XDG_CONFIG_HOME"), homeText().c_str());
  std::error_code ec;
  return folder && fs::exists(*folder / entryName, ec);
}

int runAutostart(bool on) {
  const AutostartChange change = setAutostart(on);
  say(change.done ? stdout : stderr, change.message);
  return change.done ? 0 : 1;
}

}  // namespace tovra::desktop

#include "desktop/settings_file.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/settings/fill_environment.hpp"

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <knownfolders.h>
#include <shlobj.h>

#include "desktop/owner_only_windows.hpp"
#else
#include "desktop/user_folders.hpp"
#endif

namespace tovra::desktop {

namespace {

constexpr std::string_view blanks = " \t\r";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isName(std::string_view name) {
  // Only ASCII letters, digits and _ pass, with no digit first, so "export PORT=1" is reported as
  // a problem: the blank inside "export PORT" is no name character.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

}  // namespace

ParsedSettings parseSettings(std::string_view text) {
  ParsedSettings parsed;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto equals = line.find('=');
    const std::string_view name = trim(line.substr(0, equals));
    if (equals == std::string_view::npos || !isName(name)) {
      parsed.problems.push_back("line " + std::to_string(number) + " is not NAME=value");
      continue;
    }
    std::string_view value = trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    parsed.entries.emplace_back(name, value);
  }
  return parsed;
}

#ifdef _WIN32

std::optional<std::filesystem::path> settingsFilePath() {
  wchar_t* folder = nullptr;
  std::optional<std::filesystem::path> path;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK)
    path = std::filesystem::path(folder) / "Tovra" / "env";
  CoTaskMemFree(folder);
  return path;
}

#else

std::optional<std::filesystem::path> settingsFilePath() {
  const auto home = homeFolder();
  if (!home) return std::nullopt;
  return *home / ".config" / "tovra" / "env";
}

#endif

#ifdef _WIN32

std::optional<std::string> createSettingsFile(const std::filesystem::path& file) {
  constexpr std::string_view text =
      "# Tovra's settings: one NAME=value a line; a variable set in the environment wins.\r\n"
      "# TOVRA_APP_KEY=base64:...\r\n"
      "# TOVRA_ACCOUNT_HOST=accounts.example.com\r\n";
  try {
    std::filesystem::create_directories(file.parent_path());
    createOwnerOnlyFile(file, text);
  } catch (const std::exception& error) {
    return std::string("the settings file cannot be created: ") + error.what();
  }
  return std::nullopt;
}

#endif

std::vector<std::string> loadSettingsFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return {"the settings file " + file.string() + " cannot be read"};

  const ParsedSettings parsed = parseSettings(text.str());
  std::vector<std::string> warnings;
  for (const auto& problem : parsed.problems)
    warnings.push_back("the settings file " + file.string() + ": " + problem + "; it is skipped");
  for (const auto& [name, value] : parsed.entries)
    settings::fillEnvironment(name, value);
  return warnings;
}

}  // namespace tovra::desktop

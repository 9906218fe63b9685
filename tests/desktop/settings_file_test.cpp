// The user's settings file: how its lines read, and that the environment wins over it.
#include "desktop/settings_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using tovra::desktop::loadSettingsFile;
using tovra::desktop::parseSettings;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(SettingsFile, ReadsLinesAsTheServiceManagerDoes) {
  struct Case {
    const char* text;
    Entries entries;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}, {}},
      {"# comment\n; also\n\n  \nA=1", {{"A", "1"}}, {}},
      {"  A  =  padded  \r\n", {{"A", "padded"}}, {}},
      {"A=\"quoted # not a comment\"\nB='single'\nC=\"unclosed\nD=\"\"",
       {{"A", "quoted # not a comment"}, {"B", "single"}, {"C", "\"unclosed"}, {"D", ""}},
       {}},
      // The value is everything after the first '='; a Base64 key keeps its padding.
      {"TOVRA_APP_KEY=base64:q83vEjRWeJA=", {{"TOVRA_APP_KEY", "base64:q83vEjRWeJA="}}, {}},
      {"A=\nno equals\n=1\n1A=x\nA-B=x\nexport A=1\nOK_2=y",
       {{"A", ""}, {"OK_2", "y"}},
       {"line 2 is not NAME=value", "line 3 is not NAME=value", "line 4 is not NAME=value",
        "line 5 is not NAME=value", "line 6 is not NAME=value"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseSettings(c.text);
    EXPECT_EQ(parsed.entries, c.entries);
    EXPECT_EQ(parsed.problems, c.problems);
  }
}

TEST(SettingsFile, FillsOnlyWhatTheEnvironmentLacks) {
  const fs::path folder =
      fs::temp_directory_path() / ("tovra-settings-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "env";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the file is loaded. Its third line has no '=' and gives the one warning.
  std::ofstream(file) << "TOVRA_TEST_FROM_FILE=file\nTOVRA_TEST_SET=file\nbroken\n";
  // One name is set and the other cleared first, so the result does not depend on the environment
  // the test was started in.
  setenv("TOVRA_TEST_SET", "environment", 1);
  unsetenv("TOVRA_TEST_FROM_FILE");

  const auto warnings = loadSettingsFile(file);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "the settings file " + file.string() + ": line 3 is not NAME=value; it is skipped");
  EXPECT_STREQ(std::getenv("TOVRA_TEST_FROM_FILE"), "file");
  EXPECT_STREQ(std::getenv("TOVRA_TEST_SET"), "environment");

  // No file is no problem.
  EXPECT_TRUE(loadSettingsFile(folder / "missing").empty());

  // The environment belongs to the whole process, so a name left set would reach tests that run
  // later in it.
  unsetenv("TOVRA_TEST_FROM_FILE");
  unsetenv("TOVRA_TEST_SET");
  fs::remove_all(folder);
}

}  // namespace

// Start at login: where the entry goes, how its Exec line is written, and `tovra --autostart`.
#include "desktop/autostart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/headless.hpp"

namespace fs = std::filesystem;
using tovra::desktop::autostartDirectory;
using tovra::desktop::autostartIsOn;
using tovra::desktop::execArgument;
using tovra::testing::ChildProcess;

namespace {

TEST(AutostartDirectory, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdgConfigHome;
    const char* home;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/srv/cfg", "/home/ana", fs::path("/srv/cfg/autostart")},
      {nullptr, "/home/ana", fs::path("/home/ana/.config/autostart")},
      {"", "/home/ana", fs::path("/home/ana/.config/autostart")},
      // A relative XDG_CONFIG_HOME is ignored, not taken relative to the working folder.
      {"cfg", "/home/ana", fs::path("/home/ana/.config/autostart")},
      {"/srv/cfg", nullptr, fs::path("/srv/cfg/autostart")},
      {nullptr, nullptr, std::nullopt},
      {"cfg", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("XDG_CONFIG_HOME=") + (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(autostartDirectory(c.xdgConfigHome, c.home), c.expected);
  }
}

TEST(AutostartEntry, ExecArgumentIsQuotedAndEscapedForDesktopEntries) {
  // The expected texts are the Exec values as they stand in the file: quoting for the Exec key,
  // then one more backslash for each backslash, since the value is an escaped string.
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/tovra", "/usr/bin/tovra"},
      {"/opt/My Apps/tovra", R"("/opt/My Apps/tovra")"},
      {"/opt/a$b/tovra", R"("/opt/a\\$b/tovra")"},
      {R"(/opt/a"b/tovra)", R"("/opt/a\\"b/tovra")"},
      {"/opt/a`b/tovra", R"("/opt/a\\`b/tovra")"},
      {R"(/opt/a\b/tovra)", R"("/opt/a\\\\b/tovra")"},
      {"/opt/it's/tovra", R"("/opt/it's/tovra")"},
      {"/opt/100%/tovra", "/opt/100%%/tovra"},
      {"/opt/1 100%/tovra", R"("/opt/1 100%%/tovra")"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(execArgument(path), expected) << path;
  EXPECT_THROW(execArgument("/opt/a\nb/tovra"), std::invalid_argument);
  EXPECT_THROW(execArgument("/opt/a\tb/tovra"), std::invalid_argument);
}

// `tovra --autostart` as a user runs it, with a configuration folder of its own.
class AutostartCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = fs::temp_directory_path() / ("tovra-autostart-" + std::to_string(::getpid()));
    fs::remove_all(config_);
    fs::create_directories(config_);
    // This process looks at the same folder as the children it starts.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedConfigHome_ = old;
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (savedConfigHome_)
      ::setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config_);
  }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  Outcome run(std::vector<std::string> args, const fs::path& configHome) {
    ChildProcess process(TOVRA_BINARY, std::move(args), {{"XDG_CONFIG_HOME", configHome.string()}});
    const int status = process.wait();
    return {status, process.outText(), process.errText()};
  }
  fs::path entry() const { return config_ / "autostart" / "tovra.desktop"; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path config_;
  std::optional<std::string> savedConfigHome_;
};

TEST_F(AutostartCommand, OnWritesTheEntryForThisBinaryAndOffRemovesIt) {
  const auto on = run({"--autostart", "on"}, config_);
  EXPECT_EQ(on.status, 0) << on.err;
  EXPECT_EQ(on.out, "Start at login is on: " + entry().string() + "\n");
  EXPECT_TRUE(autostartIsOn());
  const std::string text = read(entry());
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Tovra\n")) << text;
  EXPECT_NE(text.find("\nExec=" + fs::canonical(TOVRA_BINARY).string() + "\n"), std::string::npos)
      << text;

  // Turning it on again replaces the entry and leaves nothing else in the folder.
  EXPECT_EQ(run({"--autostart", "on"}, config_).status, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(config_ / "autostart"), fs::directory_iterator()),
            1);
  EXPECT_EQ(read(entry()), text);

  const auto off = run({"--autostart", "off"}, config_);
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(off.out, "Start at login is off: removed " + entry().string() + "\n");
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(autostartIsOn());
  EXPECT_TRUE(fs::exists(config_ / "autostart"));

  const auto again = run({"--autostart", "off"}, config_);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "Start at login is off (there was no " + entry().string() + ")\n");
}

TEST_F(AutostartCommand, AFolderThatCannotBeMadeIsAFailure) {
  // The configuration "folder" is a file, so the autostart folder cannot be made in it.
  const fs::path blocked = config_ / "file";
  std::ofstream(blocked) << "not a folder";
  const auto on = run({"--autostart", "on"}, blocked);
  EXPECT_EQ(on.status, 1);
  EXPECT_EQ(on.out, "");
  EXPECT_TRUE(on.err.starts_with("tovra: cannot turn start at login on: ")) << on.err;
}

TEST_F(AutostartCommand, BadUseShowsTheUsage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--autostart", "yes"},
                                               {"--autostart"},
                                               {"--autostart", "on", "--headless"},
                                               {"--port", "0", "--autostart", "off"}}) {
    const auto outcome = run(args, config_);
    EXPECT_EQ(outcome.status, 2) << args[0];
    EXPECT_NE(outcome.err.find("usage: tovra [--headless] [--port N] [--screenshot DIR] "
                               "[--autostart on|off]\n"),
              std::string::npos)
        << outcome.err;
  }
  EXPECT_FALSE(fs::exists(config_ / "autostart"));
}

}  // namespace

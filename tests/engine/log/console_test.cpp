// Console lines stay one line each, whatever text from outside they carry.
#include "engine/log/console.hpp"

#include <gtest/gtest.h>

#include "engine/asio.hpp"
#include "support/console_capture.hpp"

namespace tovra {
namespace {

TEST(ConsoleEscape, ControlCharactersAreWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, quotes \" and \\ stay", "plain text, quotes \" and \\ stay"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"t\xc3\xb6k \xff", "t\xc3\xb6k \xff"},
      // Unicode's controls as well: C1 (U+009B is a terminal's CSI), direction marks and
      // overrides, line and paragraph separators; other characters stay.
      {"\xc2\x9b"
       "31m \xc2\x85 \xc2\x9f",
       "\\u009b31m \\u0085 \\u009f"},
      {"abc\xe2\x80\xaegpj.exe", "abc\\u202egpj.exe"},
      {"\xd8\x9c \xe2\x80\x8e\xe2\x80\x8f \xe2\x81\xa6\xe2\x81\xa9 \xe2\x80\xa8\xe2\x80\xa9",
       "\\u061c \\u200e\\u200f \\u2066\\u2069 \\u2028\\u2029"},
      {"\xc2\xa0 \xe2\x80\xa6 \xe2\x80\xa5 \xe2\x81\xa5 \xc2",
       "\xc2\xa0 \xe2\x80\xa6 \xe2\x80\xa5 \xe2\x81\xa5 \xc2"},
  };
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(log::escapeControls(text), escaped);
}

TEST(ConsoleEscape, ALineIsAlwaysOneLine) {
  testing::ConsoleCapture console;
  log::line("Failed to get paper sizes: 'Unknown printer \"a\r\nGET [200] /forged\"'.");
  ASSERT_EQ(console.out().size(), 1u);
  EXPECT_EQ(console.out()[0],
            "Failed to get paper sizes: 'Unknown printer \"a\\r\\nGET [200] /forged\"'.");
  log::line(
      "Unknown printer \"\xe2\x80\xae\xc2\x9b"
      "2J\"");
  EXPECT_EQ(console.out()[1], "Unknown printer \"\\u202e\\u009b2J\"");
}

}  // namespace
}  // namespace tovra

namespace tovra::log {
namespace {

Poster posterOn(asio::io_context& io) {
  return [executor = io.get_executor()](std::function<void()> task) {
    asio::post(executor, std::move(task));
  };
}

// Lines written during one turn of the loop reach the stream together, before the loop waits for
// more work; none waits for later work.
TEST(ConsoleGathering, LinesReachTheStreamBeforeTheLoopWaits) {
  testing::ConsoleCapture console;
  asio::io_context io;
  gatherOnThisThread(posterOn(io));
  std::string duringTurn;
  std::string afterTurn;
  asio::steady_timer later(io, std::chrono::milliseconds(200));
  asio::post(io, [&] {
    line("first");
    line("second");
    duringTurn = console.outText();
    // Work that comes later, after a wait: the lines must not wait for it.
    later.async_wait([&](auto) { afterTurn = console.outText(); });
  });
  io.run();
  stopGathering();
  EXPECT_EQ(duringTurn, "");
  EXPECT_EQ(afterTurn, "first\nsecond\n");
}

TEST(ConsoleGathering, LinesAreWrittenWhenTheLoopNeverRunsAgain) {
  testing::ConsoleCapture console;
  {
    asio::io_context io;
    gatherOnThisThread(posterOn(io));
    line("queued");
    EXPECT_EQ(console.outText(), "");
  }
  EXPECT_EQ(console.outText(), "queued\n");
  // The loop is gone: later lines are written at once.
  line("at once");
  EXPECT_EQ(console.outText(), "queued\nat once\n");
}

}  // namespace
}  // namespace tovra::log

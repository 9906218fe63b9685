// Console lines stay one line each, whatever text from outside they carry.
#include "engine/core/console.hpp"

#include <gtest/gtest.h>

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
  };
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(console::escapeControls(text), escaped);
}

TEST(ConsoleEscape, ALineIsAlwaysOneLine) {
  testing::ConsoleCapture console;
  console::line("Failed to get paper sizes: 'Unknown printer \"a\r\nGET [200] /forged\"'.");
  ASSERT_EQ(console.out.size(), 1u);
  EXPECT_EQ(console.out[0],
            "Failed to get paper sizes: 'Unknown printer \"a\\r\\nGET [200] /forged\"'.");
}

}  // namespace
}  // namespace tovra

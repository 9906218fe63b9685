// What a request sends never forges a line of the service's output: a printer name holding a line
// break reaches the console escaped, inside the one line of its event.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/headless.hpp"
#include "support/raw_http.hpp"

namespace tovra::testing {
namespace {

TEST(HeadlessConsoleLines, ALineBreakInAPrinterNameCannotForgeALogLine) {
  Headless service;
  ASSERT_NE(service.port(), 0) << service.statusLine() << service.process().errText();
  const std::string forged = "2026-01-01T00:00:00.000  0:00:00.000001 GET     [200] /forged";
  std::string query = "Nope%0A";
  for (const char c : forged)
    query += c == ' ' ? std::string("%20") : std::string(1, c);

  const auto answers = exchange(
      service.port(),
      requestText("GET", "/v1/printers/paper-sizes?printer=" + query, service.keyHeader()));
  ASSERT_EQ(answers.size(), 1u);
  // The request's own log line marks the end of its output.
  ASSERT_FALSE(service.process()
                   .waitForLine([](const std::string& l) {
                     return l.find("[200] /v1/printers/paper-sizes") != std::string::npos;
                   })
                   .empty());

  const auto lines = service.process().outLines();
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("2026-01-01T00:00");
  })) << service.process().outText();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with("Failed to get paper sizes: ") &&
           l.find("Nope\\n" + forged) != std::string::npos;
  })) << service.process().outText();
}

}  // namespace
}  // namespace tovra::testing

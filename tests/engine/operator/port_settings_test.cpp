// The Settings tab's port against the real print service.
#include "engine/operator/port_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "operator_fixture.hpp"
#include "support/ports.hpp"

namespace tovra::operator_ {
namespace {

using Tone = Message::Tone;

class PortSettingsTest : public testing::OperatorTest {
 protected:
  PortSettingsTest() {
    subscription_ = app_.subscribe([this](AppState::Changes) { ++notifications_; });
  }

  // Waits until the status text names `port` (listening on it, or failing to).
  bool statusNames(int port) {
    return loop_.runUntil(
        [&] { return app_.serverStatus().find(std::to_string(port)) != std::string::npos; });
  }

  int notifications_ = 0;
  Subscription subscription_;
};

TEST_F(PortSettingsTest, TheFieldIsFilledOnceFromThePort) {
  app_.setPort(5000);
  PortSettings settings(app_);
  EXPECT_EQ(settings.portText(), "5000");
  app_.setPort(6000);
  EXPECT_EQ(settings.portText(), "5000");
}

// Apply Changes for each text of the port field: accepted texts store the port at once, restart
// the service and say so; refused ones change nothing. The field keeps what was typed.
struct ApplyCase {
  const char* name;
  std::string text;
  int port;  // 0: refused
};

class ApplyChanges : public PortSettingsTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyChanges, AcceptsPortsFrom1025To65534) {
  const auto& [name, text, port] = GetParam();
  PortSettings settings(app_);
  settings.setPortText(text);
  const Message message = settings.applyChanges([] { return true; });
  EXPECT_EQ(settings.portText(), text);
  if (port == 0) {
    EXPECT_EQ(message, (Message{"Please enter a valid port (1025-65534)", Tone::Error}));
    EXPECT_EQ(app_.port(), 4545);
    loop_.runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(notifications_, 0);
    return;
  }
  EXPECT_EQ(message,
            (Message{"Restarting server on port " + std::to_string(port) + "...", Tone::Default}));
  // Stored at once, before the restart has ended.
  EXPECT_EQ(app_.port(), port);
  EXPECT_EQ(notifications_, 1);
  EXPECT_EQ(app_.serverStatus(), "Initializing...");
  // Whether the port was free here or not, the restart's text names it.
  EXPECT_TRUE(statusNames(port)) << app_.serverStatus();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ApplyChanges,
    ::testing::Values(
        ApplyCase{"Port8080", "8080", 8080}, ApplyCase{"Lowest", "1025", 1025},
        ApplyCase{"Highest", "65534", 65534}, ApplyCase{"BlanksAround", " 8080\t ", 8080},
        ApplyCase{"UnicodeSpacesAround", "\u00A08080\u2028", 8080},
        ApplyCase{"Plus", "+8080", 8080}, ApplyCase{"LeadingZero", "08080", 8080},
        ApplyCase{"Hexadecimal", "0x1F90", 8080}, ApplyCase{"HexadecimalLowerCase", "0x1f90", 8080},
        ApplyCase{"Port1024", "1024", 0}, ApplyCase{"Port65535", "65535", 0},
        ApplyCase{"Zero", "0", 0}, ApplyCase{"MinusOne", "-1", 0}, ApplyCase{"Port80", "80", 0},
        ApplyCase{"Empty", "", 0}, ApplyCase{"Blanks", "   ", 0}, ApplyCase{"Letters", "abc", 0},
        ApplyCase{"DigitsAndLetter", "80a", 0}, ApplyCase{"DecimalPoint", "8080.0", 0},
        ApplyCase{"Exponent", "1e4", 0}, ApplyCase{"BlankInside", "80 80", 0},
        ApplyCase{"TwoSigns", "+-8080", 0}, ApplyCase{"HexadecimalWithoutDigits", "0x", 0},
        ApplyCase{"MinusHexadecimal", "-0x1F90", 0}, ApplyCase{"SignAfterThePrefix", "0x+1F90", 0},
        ApplyCase{"Beyond64Bits", "18446744073709551616", 0},
        ApplyCase{"Maximum64Bit", "9223372036854775807", 0},
        ApplyCase{"Minimum64Bit", "-9223372036854775808", 0}),
    [](const auto& info) { return info.param.name; });

// The restart's outcome reaches the status text: listening on a free port, the port-in-use text
// on one that another socket holds.
TEST_F(PortSettingsTest, TheRestartsOutcomeReachesTheStatus) {
  PortSettings settings(app_);
  const int free = testing::closedPort();
  settings.setPortText(std::to_string(free));
  settings.applyChanges({});
  ASSERT_TRUE(loop_.runUntil([&] {
    return app_.serverStatus() == "Tovra SaaS Engine running on port " + std::to_string(free);
  })) << app_.serverStatus();
  EXPECT_TRUE(app_.isServerRunning());

  asio::io_context io;
  asio::ip::tcp::acceptor holder(io, {asio::ip::tcp::v4(), 0});
  const int taken = holder.local_endpoint().port();
  settings.setPortText(std::to_string(taken));
  EXPECT_EQ(settings.applyChanges({}).text,
            "Restarting server on port " + std::to_string(taken) + "...");
  ASSERT_TRUE(loop_.runUntil([&] { return !app_.isServerRunning(); }));
  EXPECT_THAT(app_.serverStatus(), ::testing::StartsWith("Error: Port " + std::to_string(taken) +
                                                         " is already in use ("));
  EXPECT_EQ(app_.port(), taken);
}

// Two applies in quick succession end with one listener, on the port applied last.
TEST_F(PortSettingsTest, QuickAppliesEndOnTheLastPort) {
  PortSettings settings(app_);
  const int first = testing::closedPort();
  int second = testing::closedPort();
  while (second == first)
    second = testing::closedPort();
  settings.setPortText(std::to_string(first));
  settings.applyChanges({});
  settings.setPortText(std::to_string(second));
  settings.applyChanges({});
  ASSERT_TRUE(loop_.runUntil([&] {
    return app_.serverStatus() == "Tovra SaaS Engine running on port " + std::to_string(second);
  })) << app_.serverStatus();
  EXPECT_EQ(loop_.printService().listeningPort(), std::optional<unsigned short>(second));
  // Nothing listens on the first port any more.
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io);
  boost::system::error_code error;
  probe.open(asio::ip::tcp::v4());
  probe.bind({asio::ip::tcp::v4(), static_cast<unsigned short>(first)}, error);
  EXPECT_FALSE(error) << error.message();
}

}  // namespace
}  // namespace tovra::operator_

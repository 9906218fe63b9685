// The test print as every view of the playground makes it: the printer's paper sizes, the checks
// made before a print starts, the print itself and the message its outcome is told with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/operator/app_state.hpp"
#include "engine/operator/message.hpp"
#include "engine/operator/service_loop.hpp"
#include "engine/printing/printer.hpp"

namespace tovra::operator_ {

// The paper sizes of `printer`, through the printer bridge. Runs on the service loop.
asio::awaitable<printing::Records> paperSizesOf(std::string printer);

// What stops a test print before it starts: no printers in the app state, no printer chosen, or
// no image URL (white space around `url` does not count). None when it may start.
std::optional<Message> testPrintRefusal(const AppState& app,
                                        const std::optional<std::string>& printer,
                                        std::string_view url);

// Downloads the image at `url` and prints it on `printer` at the page size in millimetres. Runs
// on the service loop.
asio::awaitable<printing::ChannelMap> printFromUrl(std::string url, std::string printer,
                                                   double widthMm, double heightMm,
                                                   std::int64_t copies,
                                                   printing::DownloadSettings downloads);

// The message that tells how a test print ended.
Message testPrintOutcome(const Outcome<printing::ChannelMap>& outcome);

}  // namespace tovra::operator_

#include "engine/operator/test_print.hpp"

#include "engine/operator/text_form.hpp"

namespace tovra::operator_ {

asio::awaitable<printing::Records> paperSizesOf(std::string printer) {
  printing::Printer bridge;
  co_return co_await bridge.getPaperSizes(std::move(printer));
}

std::optional<Message> testPrintRefusal(const AppState& app,
                                        const std::optional<std::string>& printer,
                                        std::string_view url) {
  if (app.printers().empty()) return Message{"No printers connected.", Message::Tone::Default};
  if (!printer || printer->empty())
    return Message{"Select a printer first.", Message::Tone::Default};
  if (trimmed(url).empty())
    return Message{"Enter an image URL to preview/print.", Message::Tone::Default};
  return std::nullopt;
}

asio::awaitable<printing::ChannelMap> printFromUrl(std::string url, std::string printer,
                                                   double widthMm, double heightMm,
                                                   std::int64_t copies,
                                                   printing::DownloadSettings downloads) {
  printing::Printer bridge;
  co_return co_await bridge.fetchAndPrintRemote(std::string(trimmed(url)), std::move(printer),
                                                widthMm, heightMm, copies, std::move(downloads));
}

Message testPrintOutcome(const Outcome<printing::ChannelMap>& outcome) {
  if (outcome.error)
    return {"Test Print error: " + failureText(outcome.error), Message::Tone::Error};
  const printing::ChannelMap& result = outcome.value;
  const std::string message = textOf(result, "message").value_or("Print job submitted.");
  const printing::ChannelValue* status = result.find("status");
  const std::string* statusText = status ? status->get<std::string>() : nullptr;
  if (statusText && *statusText == "error")
    return {"Test Print failed: " + message, Message::Tone::Error};
  return {"Test Print started: " + message, Message::Tone::Success};
}

}  // namespace tovra::operator_

// The one channel between the engine and the printing host.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/asio.hpp"
#include "engine/printing/channel_value.hpp"
#include "engine/printing/print_budget.hpp"

namespace tovra::printing {

// Name shared by both ends of the channel.
inline constexpr std::string_view kChannelName = "tovra/printing";

// A named method channel to the printing host. Each call is answered once: with a result value,
// or by throwing ChannelError (a host error) or MethodNotImplemented. Calls are made from the
// service loop and complete on the caller's executor; several may be outstanding at once.
class PrintingChannel {
 public:
  virtual ~PrintingChannel() = default;

  virtual asio::awaitable<ChannelValue> invokeMethod(std::string method, ChannelValue args) = 0;

  // Room for a print whose image will take about `bytes`, taken before the image is read so that
  // a print the host has no room for is refused before it fills the memory. Throws ChannelError
  // "busy" when there is none; a channel without bounds gives the empty reservation.
  virtual PrintBudget::Reservation reservePrint(std::size_t bytes);
  // Grows `reservation` to `bytes` as the image arrives; throws ChannelError "busy" when the host
  // has no more room.
  virtual void growPrint(PrintBudget::Reservation& reservation, std::size_t bytes);
  // "printDocument" with the room reserved for it, which the host holds while the print waits.
  // A channel without bounds makes the plain call.
  virtual asio::awaitable<ChannelValue> invokePrint(ChannelValue args,
                                                    PrintBudget::Reservation reservation);
};

// The process-wide channel that every Printer uses. Until a host is installed it is a channel
// without handlers: every call fails with MethodNotImplemented.
std::shared_ptr<PrintingChannel> channel();

// Installs `host` as the process-wide channel (null restores the channel without handlers) and
// returns the one installed before. Called at start-up, before the service loop runs, and by
// tests.
std::shared_ptr<PrintingChannel> installChannel(std::shared_ptr<PrintingChannel> host);

}  // namespace tovra::printing

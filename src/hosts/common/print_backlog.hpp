// The prints waiting for a host thread, with their images: bounded in number and in bytes, so
// that a flood of prints cannot fill the memory while CUPS is slow.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace tovra::hosts {

class PrintBacklog : public std::enable_shared_from_this<PrintBacklog> {
 public:
  // A place in the backlog, held while its print waits; released when it goes.
  class Slot {
   public:
    Slot(std::shared_ptr<PrintBacklog> backlog, std::size_t bytes)
        : backlog_(std::move(backlog)), bytes_(bytes) {}
    ~Slot();
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&&) = delete;

   private:
    std::shared_ptr<PrintBacklog> backlog_;
    std::size_t bytes_;
  };

  PrintBacklog(std::size_t maxPrints, std::size_t maxBytes)
      : maxPrints_(maxPrints), maxBytes_(maxBytes) {}

  // A place for a print of `bytes`, or nothing when it would hold more prints or bytes than
  // allowed.
  std::optional<Slot> reserve(std::size_t bytes);

 private:
  void release(std::size_t bytes);

  const std::size_t maxPrints_;
  const std::size_t maxBytes_;
  std::mutex mutex_;
  std::size_t prints_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace tovra::hosts

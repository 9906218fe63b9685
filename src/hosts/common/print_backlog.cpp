/*
 * Counts waiting prints and their bytes under one mutex; each slot gives its share back once,
 * since a moved-from slot holds no backlog.
 */
#include "hosts/common/print_backlog.hpp"

#include <utility>

namespace tovra::hosts {

PrintBacklog::Slot::~Slot() {
  if (backlog_) backlog_->release(bytes_);
}

PrintBacklog::Slot::Slot(Slot&& other) noexcept
    : backlog_(std::move(other.backlog_)), bytes_(other.bytes_) {}

std::optional<PrintBacklog::Slot> PrintBacklog::reserve(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  // Subtracting cannot wrap, as bytes_ never exceeds maxBytes_: with 70 of 100 held, 30 fits and
  // 31 is refused.
  if (prints_ >= maxPrints_ || bytes > maxBytes_ - bytes_) return std::nullopt;
  ++prints_;
  bytes_ += bytes;
  return Slot(shared_from_this(), bytes);
}

void PrintBacklog::release(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  --prints_;
  bytes_ -= bytes;
}

}  // namespace tovra::hosts

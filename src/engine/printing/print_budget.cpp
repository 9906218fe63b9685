/*
 * Counts prints and bytes under one mutex; each successful reserve is matched by one release, when
 * its move-only Reservation is destroyed or overwritten. Reservations share ownership of the
 * budget, so it outlives them, and it must itself be held by a shared_ptr.
 */
#include "engine/printing/print_budget.hpp"

#include <utility>

namespace tovra::printing {

PrintBudget::Reservation::~Reservation() {
  if (budget_) budget_->release(bytes_);
}

PrintBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}

PrintBudget::Reservation& PrintBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    if (budget_) budget_->release(bytes_);
    budget_ = std::move(other.budget_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool PrintBudget::Reservation::growTo(std::size_t bytes) {
  if (bytes <= bytes_) return true;
  if (budget_ && !budget_->grow(bytes - bytes_)) return false;
  bytes_ = bytes;
  return true;
}

std::optional<PrintBudget::Reservation> PrintBudget::reserve(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  // bytes_ never exceeds maxBytes_, so the subtraction cannot wrap as a sum could: with 70 of 100
  // held, 30 fits and 31 does not.
  if (prints_ >= maxPrints_ || bytes > maxBytes_ - bytes_) return std::nullopt;
  ++prints_;
  bytes_ += bytes;
  return Reservation(shared_from_this(), bytes);
}

bool PrintBudget::grow(std::size_t more) {
  std::lock_guard lock(mutex_);
  if (more > maxBytes_ - bytes_) return false;
  bytes_ += more;
  return true;
}

void PrintBudget::release(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  --prints_;
  bytes_ -= bytes;
}

}  // namespace tovra::printing

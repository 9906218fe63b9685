// The room for prints that the printing host has not yet taken, with their images: bounded in
// number and in bytes, so that a flood of prints cannot fill the memory while the print system is
// slow. A print reserves its room before its image is read (from the length a request announces,
// growing as the bytes arrive) and holds it until the host's thread takes the print.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace tovra::printing {

class PrintBudget : public std::enable_shared_from_this<PrintBudget> {
 public:
  // The room of one print, held while its image is read and while the print waits; released
  // when it goes. An empty reservation (default-made) stands for a channel without bounds.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(std::shared_ptr<PrintBudget> budget, std::size_t bytes)
        : budget_(std::move(budget)), bytes_(bytes) {}
    ~Reservation();
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;

    // Makes the room at least `bytes`; false (and the room as it was) when the budget has not
    // that much left.
    bool growTo(std::size_t bytes);
    std::size_t bytes() const { return bytes_; }
    // False for the empty reservation.
    bool held() const { return budget_ != nullptr; }

   private:
    std::shared_ptr<PrintBudget> budget_;
    std::size_t bytes_ = 0;
  };

  PrintBudget(std::size_t maxPrints, std::size_t maxBytes)
      : maxPrints_(maxPrints), maxBytes_(maxBytes) {}

  // Room for a print of `bytes`, or nothing when it would hold more prints or bytes than
  // allowed.
  std::optional<Reservation> reserve(std::size_t bytes);

 private:
  bool grow(std::size_t more);
  void release(std::size_t bytes);

  const std::size_t maxPrints_;
  const std::size_t maxBytes_;
  std::mutex mutex_;
  std::size_t prints_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace tovra::printing

// Decoding of the printed image with the Windows Imaging Component.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tovra::hosts::win32 {

// The first frame of an image as rows of 32-bit BGRX pixels, top row first, with transparent
// parts laid on white paper.
struct Pixels {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> bgrx;  // width * 4 bytes a row
};

// Decodes PNG, JPEG, GIF or TIFF bytes (the caller checked the format). A host error
// "bad-image" when WIC cannot read them. Needs COM on the calling thread (ComApartment).
Pixels decodeImage(std::span<const std::uint8_t> bytes);

// COM initialised for this thread while it lives.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_ = false;
};

}  // namespace tovra::hosts::win32

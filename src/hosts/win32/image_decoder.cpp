/*
 * Turns encoded image bytes into opaque BGRX rows through a chain of WIC objects: stream, decoder,
 * first frame, then a converter to premultiplied BGRA. Each COM call goes through check, which
 * throws "bad-image", and the Com holders release whatever was made by then. The size is judged
 * before the pixel buffer is allocated. A ComApartment must outlive the decodeImage call on the
 * same thread, since the holders release their pointers as it returns.
 */
#include "hosts/win32/image_decoder.hpp"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <limits>
#include <string>

#include "engine/printing/channel_error.hpp"
#include "hosts/common/image_format.hpp"
#include "hosts/win32/spooler.hpp"

namespace tovra::hosts::win32 {
namespace {

// A COM interface pointer, released when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // For calls that hand back a new pointer; use it only on an empty holder, as the old pointer
  // would be overwritten without a release.
  T** out() { return &p_; }

 private:
  T* p_ = nullptr;
};

void check(HRESULT result, const char* step) {
  if (SUCCEEDED(result)) return;
  throw printing::ChannelError("bad-image", std::string("The image could not be decoded (") + step +
                                                "): " + systemMessage(static_cast<DWORD>(result)));
}

}  // namespace

// A thread already in a single-threaded apartment makes this call fail; COM is usable there all
// the same, and the destructor then leaves that apartment alone.
ComApartment::ComApartment() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE: already initialised on this thread, which still needs a matching uninitialise.
  initialised_ = SUCCEEDED(result);
}

ComApartment::~ComApartment() {
  if (initialised_) CoUninitialize();
}

Pixels decodeImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<DWORD>::max())
    throw printing::ChannelError("bad-image", "The image is too large");
  Com<IWICImagingFactory> factory;
  check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())),
        "imaging component");
  Com<IWICStream> stream;
  check(factory->CreateStream(stream.out()), "stream");
  // The stream reads the caller's memory without copying it, so `bytes` must stay valid until the
  // pixels are copied.
  check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                     static_cast<DWORD>(bytes.size())),
        "stream");
  Com<IWICBitmapDecoder> decoder;
  check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                         decoder.out()),
        "decoder");
  Com<IWICBitmapFrameDecode> frame;
  check(decoder->GetFrame(0, frame.out()), "frame");
  Com<IWICBitmapSource> converted;
  check(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.get(), converted.out()),
        "pixel format");

  Pixels pixels;
  check(converted->GetSize(&pixels.width, &pixels.height), "size");
  const std::uint64_t stride = std::uint64_t{pixels.width} * 4;
  const std::uint64_t total = stride * pixels.height;
  // CopyPixels takes the buffer size as a UINT, which bounds the total.
  if (pixels.width == 0 || pixels.height == 0 || total > std::numeric_limits<UINT>::max())
    throw printing::ChannelError("bad-image", "The image has no pixels or too many");
  // The print's room, and the limit on pictures, were judged by the size the header declares: a
  // picture is decoded only as far as that size holds.
  const auto declared = declaredImageSize(bytes);
  // Only the product counts: with 200 x 100 declared, a frame of 100 x 200 passes and one of 201 x
  // 100 does not.
  if (!declared || std::uint64_t{pixels.width} * pixels.height > declared->pixels()) {
    throw printing::ChannelError("bad-image",
                                 std::string("The image cannot be decoded (") +
                                     (declared ? "it holds more pixels than its header declares"
                                               : "its header tells no size") +
                                     "); nothing was printed");
  }
  pixels.bgrx.resize(static_cast<std::size_t>(total));
  check(converted->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total),
                              pixels.bgrx.data()),
        "pixels");
  // Premultiplied colours on white: what shows through is the paper.
  for (std::size_t i = 0; i < pixels.bgrx.size(); i += 4) {
    // A premultiplied colour is at most its alpha, so the sum stays within 255. Half-clear red
    // (blue 0, green 0, red 128, alpha 128) has clear = 127 and becomes 127, 127, 255; a fully
    // clear pixel becomes white.
    const std::uint8_t clear = static_cast<std::uint8_t>(255 - pixels.bgrx[i + 3]);
    for (std::size_t c = 0; c < 3; ++c)
      pixels.bgrx[i + c] = static_cast<std::uint8_t>(pixels.bgrx[i + c] + clear);
    pixels.bgrx[i + 3] = 0;
  }
  return pixels;
}

}  // namespace tovra::hosts::win32

// Bytes of a load held back until the content kind is known or the stream ends. The
// expected length only sizes the first allocation up to a cap (a server's word is not
// trusted for memory); the buffer then grows by a fifth or by the incoming block,
// whichever is more, and refuses to grow past kMaxPrebufferBytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace vesper {

class StreamPrebuffer {
 public:
  static constexpr size_t kMaxInitialBytes = 1 << 20;
  static constexpr size_t kMaxPrebufferBytes = size_t{512} << 20;

  // Sizes the first allocation from the expected length (-1 when unknown).
  void Expect(int64_t length) { expected_ = length; }
  // False when the bytes cannot be kept: the stream must fail, not go on with a hole.
  bool Append(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    if (size > kMaxPrebufferBytes - size_) return false;
    if (size_ + size > capacity_ && !Grow(size)) return false;
    std::memcpy(bytes_.get() + size_, data, size);
    size_ += size;
    return true;
  }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void Clear() {
    bytes_.reset();
    size_ = capacity_ = 0;
  }

 private:
  bool Grow(size_t incoming) {
    size_t want;
    if (capacity_ == 0) {
      want = expected_ > 0 ? static_cast<size_t>(expected_) : incoming;
      if (want > kMaxInitialBytes) want = kMaxInitialBytes;
    } else {
      want = capacity_ + (capacity_ / 5 > incoming ? capacity_ / 5 : incoming);
    }
    if (want < size_ + incoming) want = size_ + incoming;
    if (want > kMaxPrebufferBytes) want = kMaxPrebufferBytes;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[want]);
    if (!grown) return false;
    if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = want;
    return true;
  }

  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  int64_t expected_ = -1;
};

}  // namespace vesper

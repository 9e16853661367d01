#pragma once
// BIOS keyboard buffer: (scan code, character) pairs in arrival order. A key without a
// character has character 0. Ctrl-Break is queued like any key so it keeps its place.

#include <array>
#include <cstddef>
#include <cstdint>

struct Key {
  std::uint8_t scan = 0;
  std::uint8_t ch = 0;
  bool ctrl_break = false;

  static constexpr Key character(std::uint8_t c, std::uint8_t scan_code = 0) {
    return Key{scan_code, c, false};
  }
  static constexpr Key extended(std::uint8_t scan_code) { return Key{scan_code, 0, false}; }
  static constexpr Key brk() { return Key{0, 0, true}; }
  bool operator==(const Key&) const = default;
};

class KeyboardBuffer {
 public:
  static constexpr std::size_t kCapacity = 128;

  bool push(Key key) {
    if (count_ == kCapacity) return false;
    ring_[(head_ + count_) % kCapacity] = key;
    ++count_;
    return true;
  }
  Key pop() {
    Key k = ring_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return k;
  }
  const Key& front() const { return ring_[head_]; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::size_t room() const { return kCapacity - count_; }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<Key, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// The scan code of the US-layout key that types `ascii` (shifted or not); 0 for none.
std::uint8_t us_scan_code(std::uint8_t ascii);

struct Keyboard {
  KeyboardBuffer buffer;
  // READKEY returned 0 for an extended key; the next call returns this scan code.
  bool scan_pending = false;
  std::uint8_t pending_scan = 0;
};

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

// BIOS scan codes of the keys the frontends and scripts name.
namespace bios_scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kBackslash = 0x2B;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 run on from here
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
}  // namespace bios_scan

// The keys with a character of their own that every frontend types the same way.
inline constexpr Key kKeyEnter = Key::character(13, bios_scan::kEnter);
inline constexpr Key kKeyEsc = Key::character(27, bios_scan::kEsc);
inline constexpr Key kKeyBackspace = Key::character(8, bios_scan::kBackspace);
inline constexpr Key kKeyTab = Key::character(9, bios_scan::kTab);

// The scan code of the US-layout key that types `ascii` (shifted or not); 0 for none.
std::uint8_t us_scan_code(std::uint8_t ascii);

struct Keyboard {
  KeyboardBuffer buffer;
  // READKEY returned 0 for an extended key; the next call returns this scan code.
  bool scan_pending = false;
  std::uint8_t pending_scan = 0;
};

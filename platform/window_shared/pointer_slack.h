#pragma once
// A mouse button or move as a key, in both window frontends.

#include <optional>

#include "platform/keyboard.h"

inline constexpr int kMouseSlack = 5;

// Esc, as the key a mouse button or move stands for.
inline constexpr Key kMouseKey = Key::character(27, 0x01);

// The pointer's moves as keys: the first place it is seen at, and whether it is now more
// than kMouseSlack pixels from there.
class PointerSlack {
 public:
  bool moved_beyond(int x, int y) {
    if (!origin_) {
      origin_ = Point{x, y};
      return false;
    }
    const int dx = x - origin_->x, dy = y - origin_->y;
    return dx * dx + dy * dy > kMouseSlack * kMouseSlack;
  }

 private:
  struct Point {
    int x, y;
  };
  std::optional<Point> origin_;
};

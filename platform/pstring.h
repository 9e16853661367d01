#pragma once
// Length-prefixed text as the original runtime kept it: one length byte, then room
// for N characters. Shortening changes only the length; room behind it keeps its bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

template <std::size_t N>
struct PString {
  static_assert(N >= 1 && N <= 255);
  static constexpr std::size_t kCapacity = N;

  std::uint8_t len = 0;
  std::array<std::uint8_t, N> chars{};  // chars[0] is character position 1

  PString() = default;
  PString(std::string_view text) { assign(text); }  // NOLINT: literals convert as in the original

  // Keeps the first N characters; writes only the positions it stores.
  void assign(std::string_view text) {
    std::size_t n = std::min(text.size(), N);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), n, chars.begin());
    len = static_cast<std::uint8_t>(n);
  }
  template <std::size_t M>
  void assign(const PString<M>& other) {
    assign(other.view());
  }
  // Appends one character when there is room; a full text stays as it is.
  void append(std::uint8_t ch) {
    if (len < N) chars[len++] = ch;
  }
  void append(std::string_view text) {
    for (char c : text) append(static_cast<std::uint8_t>(c));
  }
  // Only the length changes: the bytes behind it stay, as with a length-byte assignment.
  void set_length(std::size_t n) { len = static_cast<std::uint8_t>(std::min(n, N)); }

  std::size_t size() const { return len; }
  bool empty() const { return len == 0; }
  // 1-based position, as the original code indexes texts.
  std::uint8_t& at(std::size_t pos) { return chars[pos - 1]; }
  std::uint8_t at(std::size_t pos) const { return chars[pos - 1]; }
  const std::uint8_t* data() const { return chars.data(); }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(chars.data()), std::min<std::size_t>(len, N)};
  }
  std::string str() const { return std::string(view()); }

  // Equal as texts: same length, same characters; the room behind does not count.
  template <std::size_t M>
  bool operator==(const PString<M>& other) const {
    return len == other.len && view() == other.view();
  }
};

using STRING03 = PString<3>;
using STRING13 = PString<13>;
using STRING255 = PString<255>;

static_assert(sizeof(STRING13) == 14 && std::is_trivially_copyable_v<STRING13>);
static_assert(sizeof(STRING255) == 256 && std::is_trivially_copyable_v<STRING255>);

#pragma once
// Turns the bytes a terminal sends into BIOS keys: UTF-8 to code page 437 characters, the
// escape sequences of the editing and function keys to 0 plus their scan codes, and the
// replies to our own queries (OSC 4, DA1) to events of their own. No I/O: the tty loop
// feeds bytes and calls timeout() once the line has been quiet for timeout_ms().

#include <cstdint>
#include <functional>
#include <string>

#include "platform/keyboard.h"

namespace terminal {

struct TerminalInput {
  enum class Kind { Key, PaletteReply, DeviceAttributes };
  Kind kind = Kind::Key;
  Key key;
};

class KeyDecoder {
 public:
  using Sink = std::function<void(const TerminalInput&)>;

  explicit KeyDecoder(Sink sink) : sink_(std::move(sink)) {}

  void feed(std::uint8_t byte);
  // Nothing more came: a lone Esc is the Esc key, anything else unfinished is dropped.
  void timeout();
  bool pending() const { return state_ != State::Ground; }
  // How long the rest of a pending sequence may take to arrive.
  int timeout_ms() const;

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, String, StringEscape, Utf8 };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void string(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void start_utf8(std::uint8_t byte, bool drop);
  void finish_csi(std::uint8_t final_byte);
  void finish_string();
  void key(Key k) { sink_({TerminalInput::Kind::Key, k}); }
  void reply(TerminalInput::Kind kind) { sink_({kind, Key{}}); }

  Sink sink_;
  State state_ = State::Ground;
  std::string params_;           // CSI or SS3 parameter and intermediate bytes
  std::string text_;             // the body of an OSC, DCS or APC string
  std::uint8_t introducer_ = 0;  // the byte after Esc that opened a sequence
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  int utf8_length_ = 0;
  bool utf8_drop_ = false;  // Alt plus a non-ASCII character: no BIOS key
};

}  // namespace terminal

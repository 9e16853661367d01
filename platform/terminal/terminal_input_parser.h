#pragma once
// Turns the bytes a terminal sends into BIOS keys: UTF-8 to code page 437 characters, the
// escape sequences of the editing and function keys to 0 plus their scan codes, and the
// replies to our own queries (OSC 4, 10, 11, DA1) to events of their own. No byte of a
// string is ever a key: a string (Esc ], Esc P, Esc _, Esc ^ or Esc X followed by more
// bytes within the lone-Esc wait) is read to its end, however slowly or long it comes, and
// dropped unless it is a whole colour reply to a query this run has sent (the pixel probe
// reads kitty's and DECRQSS replies from the raw bytes). It ends at ST (or BEL, for OSC),
// at an Esc that begins another sequence, or at a second of silence; a colour reply also
// at a lone Esc, as rxvt-unicode ends them. Alone, the introducer is the Alt key. No I/O:
// the tty loop feeds bytes and calls timeout() once the line has been quiet for
// timeout_ms().

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "platform/terminal/charset.h"

namespace terminal {

struct TerminalInput {
  enum class Kind { Key, PaletteReply, DeviceAttributes };
  Kind kind = Kind::Key;
  Key key;
  // A palette reply: the entry (tmux leaves it out; the default colours' are above 255) and
  // the colour as written, "rgb:r/g/b".
  std::optional<unsigned> index;
  std::string colour;
};

class TerminalInputParser {
 public:
  using Sink = std::function<void(const TerminalInput&)>;

  explicit TerminalInputParser(Sink sink) : sink_(std::move(sink)) {}

  // Typed bytes from 0x80 up are UTF-8 unless the terminal's set is narrow; `charset`
  // outlives the parser.
  void use_charset(const Charset& charset) { charset_ = &charset; }

  // Colour-table queries and one DA1 request were sent: their replies may come. DA1 is
  // answered after every query a terminal answers, so it ends them all.
  void expect_replies(unsigned colour_queries);
  bool replies_outstanding() const { return colour_queries_ > 0 || attributes_queries_ > 0; }
  // The time between two reads while a reply was being read: a slow line, whose replies
  // a lone-Esc wait must not split.
  void reply_gap(int ms);
  // Whether a reply or string is being read.
  bool in_string() const { return state_ == State::String || state_ == State::StringEscape; }

  void feed(std::uint8_t byte);
  // Nothing more came: a lone Esc is the Esc key, anything else unfinished is dropped.
  void timeout();
  bool pending() const { return state_ != State::Ground; }
  // How long the rest of a pending sequence may take to arrive.
  int timeout_ms() const;

 private:
  enum class State {
    Ground,
    Escape,
    Csi,
    LinuxFunction,
    Ss3,
    StringStart,  // Esc and a string's introducer: a string if more comes, else Alt
    String,
    StringEscape,
    Utf8
  };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void string(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void start_utf8(std::uint8_t byte, bool drop);
  void narrow_character(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte);
  void finish_string();
  void start_string(std::uint8_t byte);
  void string_escape(std::uint8_t byte);
  void reply_byte(std::uint8_t byte);
  void drop_reply();
  bool reply_complete() const;
  void begin_escape(bool after_reply_end);
  void alt_introducer();
  int lone_escape_ms() const;
  void key(Key k) { sink_({TerminalInput::Kind::Key, k, {}, {}}); }

  Sink sink_;
  const Charset* charset_ = &Charset::utf8();
  State state_ = State::Ground;
  std::string params_;            // CSI or SS3 parameter and intermediate bytes
  std::string text_;              // the body of a colour reply so far
  bool reply_ = false;            // the string may still be a reply to one of our queries
  bool asked_colours_ = false;    // a colour query was sent this run
  bool after_reply_end_ = false;  // this Esc came right after a reply's lone-Esc end
  int longest_reply_gap_ms_ = 0;
  std::uint8_t introducer_ = 0;  // the byte after Esc that opened a sequence
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  int utf8_length_ = 0;
  bool utf8_drop_ = false;  // Alt plus a non-ASCII character: no BIOS key
  unsigned colour_queries_ = 0;
  unsigned attributes_queries_ = 0;
};

}  // namespace terminal

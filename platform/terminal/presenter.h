#pragma once
// Keeps what the terminal shows and turns the next machine state into the bytes that
// bring it there: changed text cells (with the 16 text colours set in the colour table
// where that is how text gets exact colours), colour-table changes in palette mode at most
// 70 times a second, whole pictures at most 30 times a second in the colouring modes, and
// pixel images (sixel, kitty) at most 70 times a second where the picture fits in pixels.
// Pure: the clock comes in.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/capabilities.h"
#include "platform/terminal/charset.h"
#include "platform/terminal/graphics_render.h"
#include "platform/terminal/pixel_layout.h"
#include "platform/terminal/pixel_renderer.h"
#include "platform/terminal/text_render.h"
#include "platform/video.h"

struct Pc;

namespace terminal {

// The terminal has no Ctrl-Break key; Ctrl-\ stands for it. It names text_fits' least size,
// and fits a 40-column terminal; wrapped where narrower.
inline constexpr std::string_view kTooSmallNotice = "Too small: need 80x20. Ctrl-\\ quits.";
// The fewest rows text shows in (tmux's status line leaves 23 of an 80x24 terminal): the
// rows of the 25 that hold something where they fit, else those around the cursor.
inline constexpr int kFewestTextRows = 20;
// At most 30 pictures a second: 30 intervals of this fit in one second.
inline constexpr std::uint64_t kPictureIntervalMs = 34;
// At most one colour-table update per VGA refresh (70 Hz): 66 a second.
inline constexpr std::uint64_t kPaletteIntervalMs = 15;
// Every frame of the picture asks for DA1 after it, and the next waits for the answer (or
// this long). After a colour-table update or a picture in cells it then waits as long again
// as the terminal took: rxvt-unicode takes 2.7 ms a colour and reads no keys meanwhile, so
// frames must neither pile up in the pty nor follow each other without a pause. A pixel
// image is sent as soon as the last is answered: the terminals that show them read keys
// while they decode one, and the pause halved their rate.
inline constexpr std::uint64_t kAnswerLimitMs = 1000;
// A terminal that answers no DA1 (dvtm, emacs' term, a serial console) is paced by the
// clock instead, every kind of frame at most 66 a second, and asked DA1 only this often, to notice
// a slow link; any answer brings pacing by answers back. Three answers in a row that miss their
// limit switch to the clock.
inline constexpr std::uint64_t kClockPacedAskMs = 1000;
inline constexpr int kMissedAnswersInARow = 3;
// A terminal slower than this at colour-table updates (ones without a picture) this many
// times in a row gets its pictures coloured instead. One slow answer proves nothing: a
// busy machine may hold up any terminal once.
inline constexpr std::uint64_t kSlowPaletteMs = 100;
inline constexpr int kSlowPalettesInARow = 3;

struct TermSize {
  int cols = kTextCols;
  int rows = kTextRows;
  std::optional<CellSize> cell;  // in pixels, where known: the pixel modes need it
  bool operator==(const TermSize&) const = default;
};

// Whether the text screen fits in some form: 80 columns and 20 rows.
bool text_fits(TermSize size);
// Whether a machine in video mode `mode` shows as the too-small notice in `size`: text that
// does not fit. Mode 13h scales to any size.
bool shows_notice(std::uint8_t mode, TermSize size);

// The machine as a frame shows it, and the terminal's size at that moment.
struct MachineView {
  std::uint8_t mode = kModeText;
  TextScreen text;
  Colours colours{};
  std::vector<std::uint8_t> pixels;  // the 320x200 screen in mode 13h, else empty
  TermSize size;
};
void capture(const Pc& pc, MachineView& view);

// Where the text screen shows: centred, and in 24 rows the 24 that hold everything
// shown (rows 1-24 while row 0 is blank, else 0-23 unless the cursor is on row 24).
TextPlacement place_text(const TextScreen& text, TermSize size);

struct PaletteOutput {
  ColourSyntax syntax = ColourSyntax::Rgb;
  // What undoes our colour-table changes.
  std::string restore = colour_table_restore({});
  bool proven = false;  // the probe saw a colour-table change show
  // The table differs from the one the probe saved: shared with the exit's undo, which
  // sends the restore only then (rxvt-unicode repaints for each of its 258 entries).
  std::shared_ptr<std::atomic<bool>> changed = std::make_shared<std::atomic<bool>>(false);
};

class Presenter {
 public:
  // `asks`: frames ask the terminal for DA1 to be paced by its answers; not where nothing
  // may be asked (output copied to a terminal we cannot hear, as GNU screen's blanker's).
  // `answers`: the terminal answered DA1 at the start; else frames start paced by the clock.
  // `charset`: the terminal's, as the locale says.
  Presenter(ColourDepth text_depth, GraphicsMode graphics, PaletteOutput palette = {},
            bool asks = true, bool answers = true, Charset charset = Charset::utf8());

  struct Frame {
    std::string bytes;
    std::optional<std::uint64_t> retry_at_ms;  // a change held back by the frame rate
  };
  Frame present(const MachineView& view, std::uint64_t now_ms);
  // The terminal lost what it showed (we gave it back for a while): draw it all anew,
  // colour table included.
  void forget();
  // What undoes our changes to the terminal now: the colour table, the cursor, images.
  std::string undo() const;
  // What leaves the terminal ready for the shell where no alternate screen hides what we
  // drew: attributes reset and the cursor at column 1 of the line below the last drawn (the
  // notice erased, its first line instead). Harmless on an alternate screen about to go.
  std::string leave() const;
  // The terminal answered DA1: it has taken the frames sent before.
  void answered(std::uint64_t now_ms);

  // The cursor was hidden at some time: its undo belongs on every way out.
  bool has_hidden_cursor() const { return hid_cursor_; }

 private:
  enum class Screen { Text, Notice, Graphics };

  static Screen screen_of(const MachineView& view);
  bool picture_changed(const MachineView& view, bool full) const;
  std::optional<std::uint64_t> held_back(const MachineView& view, bool full,
                                         std::uint64_t now_ms) const;
  void begin(std::string& out, Screen next, const MachineView& view);
  // Sets the colour table back where a picture changed it.
  void restore_table(std::string& out);
  void text(std::string& out, const MachineView& view, bool full);
  static void notice(std::string& out, TermSize size);
  // The terminal row of the lowest of ours that holds something; none where nothing does.
  std::optional<int> last_drawn_row() const;
  void graphics(std::string& out, const MachineView& view, bool full, std::uint64_t now_ms);
  std::optional<PixelPlacement> pixel_placement(TermSize size) const;
  void pixel_picture(std::string& out, const MachineView& view, const PixelPlacement& placement,
                     std::uint64_t now_ms);
  // How cells are coloured: in the pixel modes, where the picture does not fit.
  GraphicsMode cell_mode() const;
  enum class Sent { Picture, ColoursOnly, PixelImage };
  void sent(std::string& out, std::uint64_t now_ms, std::uint64_t interval_ms, Sent what);
  // The answer a frame waited for did not come in time.
  void missed_answer();
  // A colour-table update the frame carried was answered slowly or quickly (or not in time:
  // slow); three slow ones in a row turn palette mode into coloured pictures.
  void palette_update_took(bool slow);

  bool own_text_colours_;  // text draws with entries we set to the VGA colours
  ColourDepth depth_;      // of the text cells
  GraphicsMode graphics_;
  GraphicsMode colouring_;  // what palette mode falls back to
  bool redraw_ = false;     // everything again at the next frame
  PaletteOutput palette_output_;
  std::optional<Screen> shown_;
  TermSize size_;
  TextPlacement placement_;
  TextScreen text_;
  std::vector<std::uint8_t> pixels_;
  std::optional<Colours> palette_;      // the terminal's colour table as we set it
  bool text_colours_set_ = false;       // the table holds our 16 text entries
  Colours picture_colours_{};           // the colours the last coloured picture used
  std::uint64_t next_graphics_ms_ = 0;  // by the frame rate and the terminal's pace
  bool asks_;
  std::optional<std::uint64_t> answer_due_ms_;  // a frame waits for its DA1 reply
  std::uint64_t frame_sent_ms_ = 0;
  Sent awaited_ = Sent::Picture;   // what the frame waited for carried
  int slow_palettes_ = 0;          // colour-table updates answered slowly in a row
  bool by_clock_;                  // paced by the clock: the terminal does not answer
  std::uint64_t next_ask_ms_ = 0;  // by the clock: when DA1 is asked again
  int missed_answers_ = 0;         // in a row
  bool hid_cursor_ = false;
  bool cursor_hidden_ = false;
  std::unique_ptr<PixelRenderer> pixel_renderer_;  // in the pixel modes
  Charset charset_;
};

}  // namespace terminal

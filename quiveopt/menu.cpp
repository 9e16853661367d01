/*
 * Runs the options menu: draws the frame once, then repeats a turn of showing the values, reading
 * a selection, showing its help and changing that item. The work passes through ProgramState,
 * whose I, J, K and M serve as shared counters and results, so a helper may depend on what its
 * caller left there. Changes are made in OPT_RECORD as they are entered, and item 8 writes them
 * out. The loop ends through the preview or through the last item.
 */
#include "quiveopt/menu.h"

#include <string>

#include "common/data_files.h"
#include "common/drawing.h"
#include "common/picture_show.h"
#include "platform/bios.h"
#include "platform/number_conversion.h"
#include "platform/video.h"
#include "quiveopt/help.h"
#include "quiveopt/options_file.h"
#include "quiveopt/password.h"
#include "quiveopt/preview.h"
#include "quiveopt/program_state.h"
#include "quiveopt/text_io.h"

namespace {

constexpr std::uint8_t kBannerRow = 1;
constexpr std::uint8_t kBannerCol = 1;
constexpr std::uint8_t kMakerCol = 61;
constexpr std::uint8_t kAuthorRow = 24;
constexpr std::uint8_t kAuthorCol = 50;
constexpr std::uint8_t kHeadingRow = 2;
constexpr std::int16_t kFirstItemRow = 3;  // item n is on row n + 3
constexpr std::int16_t kValueItems = 5;
constexpr std::uint8_t kPromptRow = 14;
constexpr std::uint8_t kSelectionLength = 2;
constexpr std::uint8_t kBlankColour = 0x07;
// Counted from 1, as these strings are: seven characters come before the digit.
constexpr std::size_t kPictureDigitPos = 8;  // "QUIV000" then the digit
// Wipes what a longer old value left behind: "In" drawn over "Out" would otherwise keep the t.
constexpr std::string_view kValuePad = "   ";
constexpr std::string_view kSaveNote = "Options not saved: ";

std::uint8_t item_row(std::int16_t item) {
  return static_cast<std::uint8_t>(item + kFirstItemRow);
}

void write_text(ProgramState& s, std::string_view text, std::uint8_t row, std::uint8_t col,
                std::uint8_t colour) {
  // TSTR is scratch space that each call overwrites, so no caller may keep text in it across a
  // write.
  s.TSTR.assign(text);
  WRITEXT(s, s.TSTR, row, col, colour);
}

// The fields of items 1, 2 and 4, read again until a number in range is entered.
struct NumberField {
  std::int16_t item;
  std::uint8_t length;
  std::int16_t low;
  std::int16_t high;
};
constexpr NumberField kPictureField{1, 1, 1, 9};
constexpr NumberField kPaletteField{2, 1, kFirstPalette, kLastPalette};
constexpr NumberField kSpeedField{4, 2, kFastestSpeed, kSlowestSpeed};
constexpr std::uint8_t kDirectionLength = 1;
constexpr std::uint8_t kActivateLength = 5;
constexpr std::uint8_t kPasswordLength = 13;

STRING13 read_field(ProgramState& s, std::int16_t item, std::uint8_t length, bool echo = true) {
  return READ_KBD(s, item_row(item), INPUT_START, length, INPUT_COLOR, echo);
}

// M gets the position where the conversion stopped; a failed one gives 0.
std::int32_t convert_entry(ProgramState& s, const STRING13& entry) {
  const NumberConversion n = convert_number(entry.view());
  s.M = n.error_position;
  return n.value;
}

std::int16_t read_number_in_range(ProgramState& s, const NumberField& f) {
  // Relies on K being out of range on entry, which KBD_DRIVER sees to with -1; a K left in range
  // would be returned with no reading at all. For the picture, typing 0 or Enter alone gives 0,
  // below 1, so the field is read again, and 4 ends the loop.
  while (s.K < f.low || s.K > f.high) {
    s.K = static_cast<std::int16_t>(convert_entry(s, read_field(s, f.item, f.length)));
  }
  return s.K;
}

std::string value_text(const OPT_RECORD_LAYOUT& r, std::int16_t item) {
  switch (item) {
    case 1:
      return std::string(1, static_cast<char>(r.OPT_FILE_NAME.at(kPictureDigitPos)));
    case 2:
      return std::to_string(std::int16_t{r.OPT_PALETTE});
    case 3:
      return r.OPT_DIRECTION ? "Out" : "In";
    case 4:
      return std::to_string(std::int16_t{r.OPT_SPEED});
    // Item 5: draw_values asks for items 1 to 5 only.
    default:
      return std::to_string(std::int32_t{r.OPT_ACTIVATE});
  }
}

void draw_frame(ProgramState& s) {
  write_text(s, "QUIVELON-V 2.1", kBannerRow, kBannerCol, HEADING_COLOR);
  write_text(s, kMakerLine, kBannerRow, kMakerCol, HEADING_COLOR);
  write_text(s, kAuthorLine, kAuthorRow, kAuthorCol, HEADING_COLOR);
  write_text(s, " Options Modification Menu", kHeadingRow, MENU_START, HEADING_COLOR);
  for (s.I = 1; s.I <= MENU_ITEMS; ++s.I) {
    // Items count from 1 and OPTION_MENU from 0, hence the minus one.
    const std::string line = std::to_string(s.I) + " - " + std::string(OPTION_MENU[s.I - 1]);
    write_text(s, line, item_row(s.I), MENU_START, TEXT_COLOR);
  }
}

void draw_values(ProgramState& s) {
  for (s.I = 1; s.I <= kValueItems; ++s.I) {
    write_text(s, value_text(s.OPT_RECORD, s.I).append(kValuePad), item_row(s.I), INPUT_START,
               INPUT_COLOR);
  }
}

void read_selection(ProgramState& s) {
  // 0 is outside the menu, which forces a first reading. An entry that does not convert also gives
  // 0, so the prompt simply comes again.
  s.J = 0;
  s.M = 0;
  while (s.J < 1 || s.J > MENU_ITEMS) {
    const STRING13 entry =
        READ_KBD(s, kPromptRow, INPUT_START, kSelectionLength, INPUT_COLOR, true);
    s.J = static_cast<std::int16_t>(convert_entry(s, entry));
  }
}

void set_direction(ProgramState& s) {
  const STRING13 DIR_STRING = read_field(s, 3, kDirectionLength);
  // Enter alone has no first character to look at: the direction stays as it is.
  if (DIR_STRING.empty()) return;
  const char first = static_cast<char>(DIR_STRING.at(1));
  s.OPT_RECORD.OPT_DIRECTION = first == 'I' || first == 'i' ? 0 : 1;
}

}  // namespace

namespace {

void set_picture(ProgramState& s) {
  // The range 1 to 9 keeps this a single digit: 4 becomes the character '4', from which the file
  // name is made.
  const auto digit = static_cast<char>('0' + read_number_in_range(s, kPictureField));
  s.OPT_RECORD.OPT_FILE_NAME.assign(picture_file_name(digit));
}

void set_activate_delay(ProgramState& s) {
  // Neither a range nor a second reading: what does not convert stores 0.
  s.OPT_RECORD.OPT_ACTIVATE = convert_entry(s, read_field(s, 5, kActivateLength));
}

// Returns the length of the note it showed, 0 after a good save.
std::size_t save_options(ProgramState& s) {
  const ReplaceFailure failure = SAVE_PARMS(s);
  if (failure == ReplaceFailure::None) return 0;
  const std::string note = std::string(kSaveNote).append(save_failure_text(failure));
  write_text(s, note, kSaveNoteRow, kSaveNoteCol, kSaveNoteColour);
  // The length goes back to KBD_DRIVER, so that blank_save_note later writes exactly as many
  // spaces as the note took.
  return note.size();
}

void blank_save_note(ProgramState& s, std::size_t& note_length) {
  if (note_length == 0) return;
  write_text(s, std::string(note_length, ' '), kSaveNoteRow, kSaveNoteCol, kBlankColour);
  // Cleared in the caller's variable as well, or each later turn would blank the same place again.
  note_length = 0;
}

}  // namespace

void KBD_DRIVER(ProgramState& s) {
  CLRSCR(s.pc);
  SETVIOMODE(s, kModeText);
  bool CHANGE_OPTS = true;
  s.OPT_DELAY = delay_for_speed(s.OPT_RECORD.OPT_SPEED);
  draw_frame(s);

  std::size_t save_note_length = 0;
  while (CHANGE_OPTS) {
    // Drawn anew each turn, so a change made in the last turn shows and what was typed in its
    // field is replaced by the stored value.
    draw_values(s);
    write_text(s, "Select option to change:", kPromptRow, MENU_START, TEXT_COLOR);
    read_selection(s);
    // Waits until the next selection has been read, so a failed save stays on screen while the
    // user decides.
    blank_save_note(s, save_note_length);
    DISPLAY_HELP(s, s.J);
    s.M = 0;
    s.K = -1;  // outside every range, so items 1, 2 and 4 read at least once
    switch (s.J) {
      case 1:
        set_picture(s);
        break;
      case 2:
        s.OPT_RECORD.OPT_PALETTE = read_number_in_range(s, kPaletteField);
        break;
      case 3:
        set_direction(s);
        break;
      case 4:
        s.OPT_RECORD.OPT_SPEED = read_number_in_range(s, kSpeedField);
        break;
      case 5:
        set_activate_delay(s);
        break;
      case 6:
        // Read without echo, so the password does not show in the field.
        store_new_password(s, read_field(s, 6, kPasswordLength, false));
        break;
      case 7:
        s.RESTART = true;
        PICSHOW(s);
        // Leaves without the CLRSCR at the end. The frame is drawn only on entry, so the menu
        // comes back by calling KBD_DRIVER again.
        return;
      case 8:
        save_note_length = save_options(s);
        break;
      default:
        // read_selection lets through only items of the menu, so this is the one past 8. Nothing
        // is saved on this way out; unsaved changes stay in OPT_RECORD.
        CHANGE_OPTS = false;
    }
  }
  CLRSCR(s.pc);
}

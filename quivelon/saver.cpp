/*
 * Runs the saver on a Pc: reads the options, shows the picture they name, then rolls the palette
 * until a key is pressed. A SaverState made for the call carries the options record and the delay
 * from step to step. Trouble with the options file or the picture does not stop the run; it
 * becomes a line in the caller's notes.
 */
#include "quivelon/saver.h"

#include <memory>
#include <string_view>

#include "common/options_read.h"
#include "common/picture_show.h"
#include "common/saver_state.h"
#include "common/starter_record.h"
#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/safe_text.h"

namespace {

constexpr std::string_view kPrefix = "quivelon: ";

std::string dos_reason(std::uint16_t code) {
  switch (code) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    default:
      return "DOS error " + std::to_string(code);
  }
}

void read_options(SaverState& s, SaverNotes& notes) {
  set_program_path(s, kSaverDosName);
  // The starter record has to be in place before GET_PARMS, which lays the file's options over it;
  // what the file does not supply keeps its starter value.
  s.OPT_RECORD = starter_record();
  GET_PARMS(s);
  if (s.options_missing) {
    notes.push_back(std::string(kPrefix) + "no options file QUIVELON.OPT in " +
                    safe_text(s.pc.dos.current_directory()) + "; the starter options were used");
  } else if (s.options_unreadable || s.options_refusal == WalkRefusal::ForeignLink) {
    notes.push_back(std::string(kPrefix) + "cannot read the options file " +
                    safe_text(s.OPT_PARM_FILE.host_path) + ": " + options_unreadable_reason(s) +
                    "; the starter options were used");
  }
}

void show_picture_or_say(SaverState& s, SaverNotes& notes) {
  const std::uint16_t code = show_picture(s);
  // A picture that cannot be opened adds a note but does not change the exit status: quivelon goes
  // on to the roll and still returns 0.
  if (code == kDosOk) return;
  notes.push_back(std::string(kPrefix) + "cannot open the picture " +
                  safe_text(s.OPT_RECORD.OPT_FILE_NAME.view()) + ": " + dos_reason(code) +
                  "; the picture stays black");
}

}  // namespace

OPT_RECORD_LAYOUT saver_options(Pc& pc, SaverNotes& notes) {
  auto state = std::make_unique<SaverState>(pc);
  read_options(*state, notes);
  // Returned by value, since the state that holds the record ends with this call.
  return state->OPT_RECORD;
}

int quivelon(Pc& pc, SaverNotes& notes) {
  auto state = std::make_unique<SaverState>(pc);
  SaverState& s = *state;
  take_palette(s);
  read_options(s, notes);
  // Depends on OPT_SPEED, so it must follow read_options.
  s.OPT_DELAY = delay_for_speed(s.OPT_RECORD.OPT_SPEED);
  s.S_PTR = 0;  // A000h:0000
  show_picture_or_say(s, notes);
  // Checked after each step, as the preview does; the key stays unread, so Ctrl-Break
  // ends the saver as any other key does.
  do {
    // The key is looked at after the step, so even with a key already waiting the palette rolls
    // once.
    roll_palette_step(s);
  } while (!KEYPRESSED(pc));
  return 0;
}

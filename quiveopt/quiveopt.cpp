/*
 * Starts the options program and runs its menu. GET_PARMS comes before the password check, because
 * the entry is compared with the password in the loaded record. A refused entry leaves through
 * ProgramExit; otherwise KBD_DRIVER is called again for as long as it comes back with RESTART set.
 */
#include "quiveopt/quiveopt.h"

#include <memory>
#include <string>

#include "common/data_files.h"
#include "common/picture_show.h"
#include "platform/bios.h"
#include "platform/exit_status.h"
#include "platform/pc.h"
#include "platform/safe_text.h"
#include "quiveopt/help.h"
#include "quiveopt/menu.h"
#include "quiveopt/options_file.h"
#include "quiveopt/password.h"
#include "quiveopt/program_state.h"

namespace {

std::string locked_message(const ProgramState& s) {
  return std::string(kMessagePrefix) + "cannot read the options file " +
         safe_text(s.OPT_PARM_FILE.host_path) + ": " + options_unreadable_reason(s) +
         "; the options stay locked";
}

}  // namespace

std::vector<std::string> data_file_names() {
  std::vector<std::string> names = saver_file_names();
  // The help file goes second, behind the first saver file, so that list must not be empty.
  names.insert(names.begin() + 1, std::string(kHelpFileName));
  return names;
}

int QUIVEOPT(Pc& pc) {
  auto state = std::make_unique<ProgramState>(pc);
  ProgramState& s = *state;
  take_palette(s);
  set_program_path(s, kProgramName);
  GET_PARMS(s);
  s.S_PTR = 0;  // A000h:0000
  s.RESTART = true;
  CLRSCR(pc);
  if (!PASS_PASSWORD(s)) {
    // The alternate screen takes the prompt with it: the reason is said once it is gone.
    if (s.options_unreadable) throw ProgramExit{kFailureStatus, locked_message(s)};
    // A wrong password ends with status 0, unlike unreadable options, which end with
    // kFailureStatus.
    throw ProgramExit{0, std::string(kMessagePrefix) + "wrong password"};
  }
  while (s.RESTART) {
    // Cleared before the call, so only a RESTART set during it brings another round.
    s.RESTART = false;
    KBD_DRIVER(s);
  }
  return 0;
}

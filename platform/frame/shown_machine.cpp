/*
 * Keeps a copy of the state last shown and compares the machine with it, by mode. `changed`
 * updates nothing, so `remember` has to follow a paint or the same difference is reported again.
 */
#include "platform/frame/shown_machine.h"

#include <algorithm>

#include "platform/pc.h"

ShownMachine::ShownMachine() : pixels_(kScreenBytes) {}

bool ShownMachine::changed(const Pc& pc, bool cursor_on) const {
  if (!any_ || pc.mode != mode_) return true;
  if (pc.mode == kModeVga256) {
    // The cursor is ignored here, so its blinking never makes a picture count as changed.
    return pc.dac.stored != dac_ ||
           !std::equal(pixels_.begin(), pixels_.end(), pc.video_memory.begin());
  }
  return cursor_on != cursor_on_ || pc.text.cells != text_.cells ||
         pc.text.cursor_row != text_.cursor_row || pc.text.cursor_col != text_.cursor_col;
}

void ShownMachine::remember(const Pc& pc, bool cursor_on) {
  any_ = true;
  mode_ = pc.mode;
  cursor_on_ = cursor_on;
  if (pc.mode == kModeVga256) {
    std::copy_n(pc.video_memory.begin(), kScreenBytes, pixels_.begin());
    dac_ = pc.dac.stored;
  } else {
    text_ = pc.text;
  }
}

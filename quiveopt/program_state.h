#pragma once
// The options program's module-level variables: the shared ones, and those of the text
// screen, the menu and the preview. The upper-case names are the DOS program's own, kept
// on purpose.

#include <cstdint>

#include "common/saver_state.h"
#include "platform/pstring.h"
#include "platform/regs.h"

struct ProgramState : SaverState {
  explicit ProgramState(Pc& machine) : SaverState(machine) {}

  bool RESTART = false;

  // Text screen and menu.
  REGS regs;
  STRING255 TSTR;
  std::int16_t I = 0, J = 0, K = 0, M = 0;

  // Preview.
  bool CONTPROC = false;
};

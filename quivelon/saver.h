#pragma once
// The saver: the options' picture in mode 13h with its palette rolling, until a key.

#include <string>
#include <string_view>
#include <vector>

#include "common/saver_state.h"

struct Pc;

// The DOS name the saver runs by, and the prefix of its messages.
inline constexpr std::string_view kSaverDosName = "QUIVELON.EXE";
inline constexpr std::string_view kSaverName = "quivelon";
inline constexpr std::string_view kSaverPrefix = "quivelon: ";

// Lines for stderr, printed by main once the screen is the user's again.
using SaverNotes = std::vector<std::string>;

// Runs the saver on `pc` in its current DOS directory: the starter options, replaced by
// the options file as far as it goes, the picture and palette they name, one roll step per
// OPT_SPEED x 10 ms in their direction; the first key ends it with 0. What the user should
// know (no options file, one that cannot be read, a picture that cannot be opened) is
// added to `notes` as soon as it is known, so a run ended by a signal still tells it.
int quivelon(Pc& pc, SaverNotes& notes);

// The record the saver runs with in `pc`'s current DOS directory: the starter record,
// replaced by the options file as far as it goes; notes as above.
OPT_RECORD_LAYOUT saver_options(Pc& pc, SaverNotes& notes);

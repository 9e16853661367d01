#pragma once
// The options a first run starts from, before any options file exists.

#include "common/saver_state.h"

// Picture 1, palette 1, rolling In at speed 5, active after 300 s, no password.
OPT_RECORD_LAYOUT starter_record();

/*
 * Fills a zeroed options record with defaults.
 */
#include "common/starter_record.h"

OPT_RECORD_LAYOUT starter_record() {
  OPT_RECORD_LAYOUT r{};
  r.OPT_FILE_NAME.assign("QUIV0001.PIC");
  r.OPT_PALETTE = 1;
  r.OPT_DIRECTION = 0;
  r.OPT_ACTIVATE = 300;
  // delay_for_speed turns this into 50 ms.
  r.OPT_SPEED = 5;
  return r;
}

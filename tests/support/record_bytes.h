#pragma once
// Options records for tests: one builder with a first run's values for every field not
// given, and the record as the file holds it, byte for byte.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/data_files.h"
#include "common/saver_state.h"
#include "quiveopt/password.h"

// The fields a test sets; the defaults are the starter options'.
struct RecordFields {
  char picture = '1';  // QUIV000n.PIC
  std::int16_t palette = 1;
  std::uint8_t direction = 0;
  std::int32_t activate = 300;
  std::int16_t speed = 5;
  std::string_view password = {};  // stored encoded, as a save stores it; empty: none
};

inline OPT_RECORD_LAYOUT options_record(const RecordFields& f = {}) {
  OPT_RECORD_LAYOUT r{};
  r.OPT_FILE_NAME.assign(picture_file_name(f.picture));
  r.OPT_PALETTE = f.palette;
  r.OPT_DIRECTION = f.direction;
  r.OPT_ACTIVATE = f.activate;
  r.OPT_SPEED = f.speed;
  if (!f.password.empty()) r.OPT_PASSWORD = ENCODE_PASSWORD(STRING13(f.password));
  return r;
}

inline std::string record_bytes(const OPT_RECORD_LAYOUT& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

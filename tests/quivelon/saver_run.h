#pragma once
// A whole saver run on the headless frontend in a fresh folder, and the options program's
// own preview of the same record on the same script, to hold the saver against.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/testing/fault_host_fs.h"
#include "quivelon/saver.h"
#include "quiveopt/program_state.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

inline constexpr std::uint32_t kSeed = 1234;

// One of the nine pictures the build generates.
std::string generated_picture(int n);
std::string picture_name(int n);
OPT_RECORD_LAYOUT record(int picture, std::int16_t palette, std::uint8_t direction,
                         std::int16_t speed);

struct SaverRun {
  TempDir dir;
  FaultHostFs fs;
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<HeadlessFrontend> frontend;
  SaverNotes notes;

  SaverRun() {
    pc->dos.set_host_fs(fs);
    pc->dos.set_current_directory(dir.str(), kSaverDosName);
  }

  void write_options(const OPT_RECORD_LAYOUT& r) const {
    dir.write("QUIVELON.OPT", record_bytes(r));
  }
  void add_picture(int n) const { dir.write(picture_name(n), generated_picture(n)); }
  RunOutcome run(std::string_view script);
};

// PICSHOW on `r` in a machine of its own, keys from `script`: what the options program
// shows for the same record.
struct PreviewOfRecord {
  PreviewOfRecord(const SaverRun& saver, const OPT_RECORD_LAYOUT& r, std::string_view script);

  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<HeadlessFrontend> frontend;
};

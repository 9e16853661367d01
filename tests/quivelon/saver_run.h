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
#include "tests/support/machine_in_folder.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

inline constexpr std::uint32_t kSeed = 1234;

OPT_RECORD_LAYOUT record(int picture, std::int16_t palette, std::uint8_t direction,
                         std::int16_t speed);

// The file system comes first: the machine's folder is entered through it.
struct SaverFileSystem {
  FaultHostFs fs;
};

struct SaverRun : SaverFileSystem, MachineInFolder {
  std::unique_ptr<HeadlessFrontend> frontend;
  SaverNotes notes;

  SaverRun() : MachineInFolder(kSaverDosName, &fs) {}

  RunOutcome run(std::string_view script);
};

// PICSHOW on `r` in a machine of its own, keys from `script`: what the options program
// shows for the same record.
struct PreviewOfRecord {
  PreviewOfRecord(const SaverRun& saver, const OPT_RECORD_LAYOUT& r, std::string_view script);

  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<HeadlessFrontend> frontend;
};

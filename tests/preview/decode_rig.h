#pragma once
// A machine with a temporary directory, a logging host file system and the program's
// state, set up for one picture decode the way the preview does it.

#include <memory>
#include <string>

#include "common/picture.h"
#include "common/picture_show.h"
#include "platform/pc.h"
#include "platform/testing/fault_host_fs.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "tests/preview/picture_files.h"
#include "tests/support/machine_in_folder.h"
#include "tests/support/temp_dir.h"

inline constexpr char kPicName[] = "QUIV0001.PIC";

// The file system comes first: the machine's folder is entered through it.
struct DecodeFileSystem {
  FaultHostFs fs;
};

class DecodeRig : public DecodeFileSystem, public MachineInFolder {
 public:
  DecodeRig() : MachineInFolder(kProgramName, &fs) {
    set_program_path(*s, kProgramName);
    s->OPT_RECORD.OPT_FILE_NAME.assign(kPicName);
  }

  void write_picture(const Bytes& bytes) const { dir.write(kPicName, bytes); }

  // The preview's load, with EXPAND_PIC or the test's own decoder.
  void decode(const PictureDecode& expand = EXPAND_PIC) { load_picture(*s, expand); }

  void decode_file(const Bytes& bytes) {
    write_picture(bytes);
    decode();
  }

  std::uint8_t pixel(int x, int y) const {
    return pc->video_memory[static_cast<std::size_t>(y * 320 + x)];
  }

  std::unique_ptr<ProgramState> s = std::make_unique<ProgramState>(*pc);
};

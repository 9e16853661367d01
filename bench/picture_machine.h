#pragma once
// A machine and the program's state with one picture file in memory, and the program's
// own decoder drawing it: the benchmarks' pictures are the program's pixels.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/picture.h"
#include "common/picture_show.h"
#include "platform/memory_host_fs.h"
#include "platform/pc.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"

namespace picture_machine {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kDir[] = "/pictures";
inline constexpr char kName[] = "QUIV0001.PIC";

// A machine and the program's state, with the picture file in memory.
struct Machine {
  explicit Machine(const Bytes& file) {
    // In memory, so the decode is measured and not the host's reads.
    fs.make_dir(kDir);
    fs.put(std::string(kDir) + "/" + kName, file, 0444);
    pc->dos.set_host_fs(fs);
    pc->dos.set_current_directory(kDir, kProgramName);
    set_program_path(*s, kProgramName);
    s->OPT_RECORD.OPT_FILE_NAME.assign(kName);
    take_palette(*s);
  }

  MemoryHostFs fs;
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<ProgramState> s = std::make_unique<ProgramState>(*pc);
};

// The first `height` rows of `width` pixels the decoder draws.
inline Bytes decoded_rows(Machine& m, int width, int height) {
  m.pc->video_memory.fill(0);
  load_picture(*m.s);
  Bytes px(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    std::memcpy(px.data() + static_cast<std::size_t>(y * width),
                m.pc->video_memory.data() + static_cast<std::size_t>(y * kScreenWidth),
                static_cast<std::size_t>(width));
  }
  return px;
}

}  // namespace picture_machine

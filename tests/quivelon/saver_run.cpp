#include "tests/quivelon/saver_run.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/picture_show.h"
#include "quiveopt/preview.h"
#include "quiveopt/quiveopt.h"

std::string picture_name(int n) {
  return "QUIV000" + std::to_string(n) + ".PIC";
}

std::string generated_picture(int n) {
  const std::string path = std::string(QUIVEOPT_BINARY_DIR) + "/quiveopt-data/" + picture_name(n);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path + ": build the data_dir target");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

OPT_RECORD_LAYOUT record(int picture, std::int16_t palette, std::uint8_t direction,
                         std::int16_t speed) {
  return options_record({.picture = static_cast<char>('0' + picture),
                         .palette = palette,
                         .direction = direction,
                         .activate = 60,
                         .speed = speed});
}

RunOutcome SaverRun::run(std::string_view script) {
  frontend = std::make_unique<HeadlessFrontend>(parse_key_script(script));
  frontend->set_seed(kSeed);
  pc->frontend = frontend.get();
  return run_machine(*pc, [this](Pc& machine) { return quivelon(machine, notes); });
}

PreviewOfRecord::PreviewOfRecord(const SaverRun& saver, const OPT_RECORD_LAYOUT& r,
                                 std::string_view script) {
  pc->dos.set_current_directory(saver.dir.str(), kProgramName);
  frontend = std::make_unique<HeadlessFrontend>(parse_key_script(script));
  frontend->set_seed(kSeed);
  pc->frontend = frontend.get();
  auto s = std::make_unique<ProgramState>(*pc);
  s->palette_storage = std::make_unique<PALETTE>();
  s->PAL_PTR = s->palette_storage.get();
  set_program_path(*s, kSaverDosName);
  s->OPT_RECORD = r;
  s->OPT_DELAY = delay_for_speed(r.OPT_SPEED);
  run_machine(*pc, [&s](Pc&) {
    PICSHOW(*s);
    return 0;
  });
}

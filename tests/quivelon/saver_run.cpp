/*
 * Builds options records and runs them on scripted keys, once through the saver and once through
 * the options program's preview. Both runs get the same seed, so that they can be compared. The
 * preview enters the folder of the given saver run and so works on the same files.
 */
#include "tests/quivelon/saver_run.h"

#include "common/picture_show.h"
#include "quiveopt/preview.h"
#include "quiveopt/quiveopt.h"

OPT_RECORD_LAYOUT record(int picture, std::int16_t palette, std::uint8_t direction,
                         std::int16_t speed) {
  // The picture is kept as a digit character, 5 as '5', so it has to be 0 to 9.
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
  take_palette(*s);
  set_program_path(*s, kSaverDosName);
  s->OPT_RECORD = r;
  s->OPT_DELAY = delay_for_speed(r.OPT_SPEED);
  run_machine(*pc, [&s](Pc&) {
    PICSHOW(*s);
    return 0;
  });
}

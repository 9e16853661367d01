#pragma once
// A whole-program run on the headless frontend in a fresh directory, and screen readers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "quiveopt/password.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "tests/support/machine_in_folder.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

struct ProgramRun : MachineInFolder {
  std::unique_ptr<HeadlessFrontend> frontend;
  bool record_frames = false;

  ProgramRun() : MachineInFolder(kProgramName) {}

  // Runs the program with the keys of a --keys script; the run stops where the keys end.
  RunOutcome run(std::string_view script) {
    frontend = std::make_unique<HeadlessFrontend>(parse_key_script(script));
    frontend->record_frames(record_frames);
    pc->frontend = frontend.get();
    return run_machine(*pc, QUIVEOPT);
  }

  // `count` characters of a row from `col` on.
  std::string text(int row, int col = 0, int count = kTextCols) const {
    std::string out;
    for (int c = col; c < col + count && c < kTextCols; ++c) {
      out += static_cast<char>(pc->text.at(row, c).ch);
    }
    return out;
  }
  std::uint8_t attr(int row, int col) const { return pc->text.at(row, col).attr; }
  // True when every cell of the run holds `text` in `attr`.
  bool shows(int row, int col, std::string_view expected, std::uint8_t expected_attr) const {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Cell& cell = pc->text.at(row, col + static_cast<int>(i));
      if (cell.ch != static_cast<std::uint8_t>(expected[i]) || cell.attr != expected_attr) {
        return false;
      }
    }
    return true;
  }
  bool row_blank(int row) const {
    for (int c = 0; c < kTextCols; ++c) {
      if (pc->text.at(row, c) != Cell{}) return false;
    }
    return true;
  }

  std::string options_file() const { return dir.read("QUIVELON.OPT"); }
  // The full expanded program name that the fill rule reads from.
  std::string program_name() const { return pc->dos.FEXPAND(kProgramName); }
};

// Options with distinct values in every field, guarded by `password`.
inline OPT_RECORD_LAYOUT sample_options(std::string_view password = "") {
  return options_record(
      {.picture = '3', .palette = 5, .direction = 1, .speed = 7, .password = password});
}

#include "quiveopt/help.h"

#include "platform/dos.h"
#include "platform/pc.h"
#include "quiveopt/program_state.h"
#include "quiveopt/text_io.h"

namespace {

constexpr std::uint8_t kHelpCol = 10;
constexpr int kHelpWidth = 60;
constexpr std::int16_t kLastItemWithHelp = 7;
// Far more than 35 lines of help take; a file's size past it costs nothing.
constexpr std::uint64_t kHelpReadLimit = 64 * 1024;

std::uint8_t help_row(std::int16_t line) {
  return static_cast<std::uint8_t>(line + 20 - HF);
}

// A lone line feed is part of a DOS text line, but the BIOS write would act on it and, near
// the bottom, scroll the menu away: the line is shown up to it.
void cut_at_line_feed(STRING255& line) {
  const std::size_t at = line.view().find('\n');
  if (at != std::string_view::npos) line.set_length(at);
}

// The item's five lines, read from the file's first 64 KiB at most: the lines before
// them and the lines themselves, so a help file of any size costs the same.
void show_help_lines(ProgramState& s, std::int16_t OPTNO) {
  Dos& dos = s.pc.dos;
  DosTextFile HELP_FILE;
  dos.assign(HELP_FILE, kHelpFileName);
  dos.reset(HELP_FILE, kHelpReadLimit);
  const std::int16_t I = static_cast<std::int16_t>((OPTNO - 1) * HF);
  for (std::int16_t skipped = 0; skipped < I; ++skipped) dos.readln(HELP_FILE, s.TSTR);
  for (std::int16_t J = 1; J <= HF; ++J) {
    dos.readln(HELP_FILE, s.TSTR);
    cut_at_line_feed(s.TSTR);
    WRITEXT(s, s.TSTR, help_row(J), kHelpCol, HELP_COLOR);
  }
  dos.close(HELP_FILE);
}

}  // namespace

void DISPLAY_HELP(ProgramState& s, std::int16_t OPTNO) {
  s.TSTR.assign(" ");
  for (int n = 1; n < kHelpWidth; ++n) s.TSTR.append(' ');
  for (std::int16_t J = 1; J <= HF; ++J) WRITEXT(s, s.TSTR, help_row(J), kHelpCol, HELP_COLOR);
  // Items 8 and 9 show no help: nothing of the file is read for them.
  if (OPTNO <= kLastItemWithHelp) show_help_lines(s, OPTNO);
  // A missing or broken help file must not show in a later, unrelated file operation.
  s.pc.dos.IORESULT();
}

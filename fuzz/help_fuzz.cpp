// The help display on any help file, for every item: it writes only the help rows and what
// a long line wraps onto below them, shows each line as the file's text lines give it,
// leaves no result code pending and no file open.

#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/memory_host_fs.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "quiveopt/help.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"

namespace {

constexpr char kDir[] = "/SAVER";
constexpr int kFirstHelpRow = 16;
constexpr int kLastHelpRow = 20;
constexpr int kLastWrapRow = 23;  // a 255-character line from row 20, column 10 ends here
constexpr int kHelpCol = 10;
constexpr int kBlankedCols = 60;
constexpr std::uint8_t kHelpColour = 14;
constexpr Cell kMarker{'M', 0x1F};
constexpr std::size_t kLineRoom = 255;

// The file's lines as DOS reads text: CR LF or CR ends a line, Ctrl-Z ends the text, a
// line keeps its first 255 characters. The display shows a line up to a lone LF.
std::vector<std::string> text_lines(std::string_view file) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i) {
    if (file[i] == '\r') {
      if (i + 1 < file.size() && file[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (lines.back().size() < kLineRoom) {
      lines.back() += file[i];
    }
  }
  for (std::string& line : lines) line = line.substr(0, line.find('\n'));
  return lines;
}

bool moves_the_cursor(std::string_view line) {
  return line.find_first_of("\x07\x08") != std::string_view::npos;
}

void expect_line(const Pc& pc, int row, std::string_view line) {
  if (moves_the_cursor(line)) return;
  for (std::size_t i = 0; i < line.size() && kHelpCol + i < kTextCols; ++i) {
    const Cell& cell = pc.text.at(row, kHelpCol + static_cast<int>(i));
    fuzz_expect(cell.ch == static_cast<std::uint8_t>(line[i]) && cell.attr == kHelpColour,
                "a help row differs from its line");
  }
}

void expect_blank_rows(const Pc& pc) {
  for (int row = kFirstHelpRow; row <= kLastHelpRow; ++row) {
    for (int col = kHelpCol; col < kHelpCol + kBlankedCols; ++col) {
      fuzz_expect(pc.text.at(row, col) == Cell{' ', kHelpColour}, "item 8 or 9 left a help row");
    }
  }
}

void expect_untouched_outside(const Pc& pc) {
  for (int row = 0; row < kTextRows; ++row) {
    if (row >= kFirstHelpRow && row <= kLastWrapRow) continue;
    for (int col = 0; col < kTextCols; ++col) {
      fuzz_expect(pc.text.at(row, col) == kMarker, "the help wrote outside its rows");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file = as_text({data, size});
  MemoryHostFs files;
  files.make_dir(kDir);
  files.put(std::string(kDir) + "/QUIVELON.HLP", file);
  auto pc = std::make_unique<Pc>();
  pc->dos.set_host_fs(files);
  pc->dos.set_current_directory(kDir, kProgramName);
  pc->text.cells.fill(kMarker);
  auto s = std::make_unique<ProgramState>(*pc);
  const std::vector<std::string> lines = text_lines(file);

  for (std::int16_t item = 1; item <= 9; ++item) {
    DISPLAY_HELP(*s, item);
    fuzz_expect(pc->dos.pending() == 0, "the help left a result code");
    fuzz_expect(files.open_descriptors() == 0, "the help file stayed open");
    expect_untouched_outside(*pc);
    if (item >= 8) {
      expect_blank_rows(*pc);
      continue;
    }
    for (int j = 0; j < HF; ++j) {
      const std::size_t n = static_cast<std::size_t>((item - 1) * HF + j);
      expect_line(*pc, kFirstHelpRow + j, n < lines.size() ? lines[n] : std::string());
    }
  }
  return 0;
}

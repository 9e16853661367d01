// Every host call of a whole run, failed in turn: the options load, the help displays, the
// picture decode, the save and its reload, each call with ENOSPC, EIO, EACCES, EMFILE and
// (reads and writes) a short transfer. The options file is always its old bytes or the new
// record, the run goes on to its scripted end, no result code outlives its operation and
// every code pending is the one the error table gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/testing/fault_host_fs.h"
#include "quiveopt/menu.h"
#include "quiveopt/password.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "tests/reliability/pending_code_spy.h"
#include "tests/support/keys.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::string_view kPassword = "pw";
constexpr std::string_view kBanner = "QUIVELON-V 2.1";
constexpr std::string_view kNote = "Options not saved: ";
constexpr std::int16_t kOldPalette = 5;
constexpr std::int16_t kNewPalette = 4;
constexpr std::uint16_t kNaturalShortRecord = 100;  // the picture's last record is short

// The file operations of the scenario, in order; each resolves its name once, with the
// one directory listing that starts it. Items 8 and 9 show no help and read no file.
const std::vector<std::string> kOperations = {"load", "help 7", "picture", "help 2",
                                              "save", "reload", "help 1"};
constexpr std::size_t kLoad = 0;
constexpr std::size_t kSave = 4;

// The keys, 1 ms apart so that every key is waited for and a frame shows each state:
// the password, a preview ended by Esc, palette 4, save, picture 3 (unchanged), exit.
constexpr std::uint64_t kEditAt = 200;
constexpr std::uint64_t kAfterSaveAt = 300;
constexpr std::string_view kEdit = "2\r4\r8\r";
constexpr std::uint64_t kSavedAt = kEditAt + kEdit.size() - 1;

struct Fault {
  const char* name;
  int error;
  std::size_t short_by;
};
constexpr Fault kFaults[] = {
    {"ENOSPC", ENOSPC, 0}, {"EIO", EIO, 0},          {"EACCES", EACCES, 0},
    {"EMFILE", EMFILE, 0}, {"short transfer", 0, 5},
};

const char* op_name(HostOp op) {
  static const std::map<HostOp, const char*> names = {
      {HostOp::Open, "open"},         {HostOp::Read, "read"},    {HostOp::Write, "write"},
      {HostOp::Fsync, "fsync"},       {HostOp::Close, "close"},  {HostOp::Rename, "rename"},
      {HostOp::Unlink, "unlink"},     {HostOp::Stat, "stat"},    {HostOp::Chmod, "chmod"},
      {HostOp::Chown, "chown"},       {HostOp::ListDir, "list"}, {HostOp::SyncDir, "dirsync"},
      {HostOp::ReadLink, "readlink"}, {HostOp::Lock, "lock"},    {HostOp::Truncate, "truncate"}};
  return names.at(op);
}

bool transfers(HostOp op) {
  return op == HostOp::Read || op == HostOp::Write;
}

// The DOS code a failure leaves, as the platform's table has it: reads 100; writes, syncs
// and closes 101; otherwise by the error, a full disk or a fault while changing the disk
// being a write error and a fault while looking a name up a refusal. A short read is
// taken again and leaves nothing.
std::uint16_t table_code(HostOp op, const Fault& f) {
  if (f.error == 0) return op == HostOp::Write ? kDosWriteError : kDosOk;
  if (op == HostOp::Read) return kDosReadError;
  if (op == HostOp::Write || op == HostOp::Fsync || op == HostOp::Close) return kDosWriteError;
  if (f.error == EMFILE) return kDosTooManyFiles;
  if (f.error == EACCES) return kDosAccessDenied;
  const bool changes_the_disk = op == HostOp::Rename || op == HostOp::Unlink ||
                                op == HostOp::Chmod || op == HostOp::Chown || op == HostOp::SyncDir;
  return f.error == ENOSPC || changes_the_disk ? kDosWriteError : kDosAccessDenied;
}

std::string expected_reason(const Fault& f) {
  switch (f.error) {
    case EIO:
      return "disk error";
    case EACCES:
      return "access denied";
    case EMFILE:
      return "too many open files";
    default:
      return "disk full";  // ENOSPC and a short write
  }
}

OPT_RECORD_LAYOUT options_with(std::int16_t palette) {
  return options_record(
      {.picture = '3', .palette = palette, .direction = 1, .speed = 7, .password = kPassword});
}

// 16 rows of 40 runs: six records, so the reader reads ahead and shifts.
std::string picture_file() {
  std::string out = {'\x03', 'F', 'M', 'T', '\x40', '\x01', '\x10', '\x00', 0, 0, 0, 0};
  for (int row = 0; row < 16; ++row) {
    out += {0, 0};
    for (int run = 0; run < 40; ++run) out += {'\x08', static_cast<char>(row * 40 + run)};
  }
  return out;
}

std::string help_file() {
  std::string out;
  for (int line = 1; line <= 35; ++line) out += "help line " + std::to_string(line) + "\r\n";
  return out;
}

std::uint64_t type_spaced(HeadlessFrontend& fe, std::string_view keys, std::uint64_t at) {
  for (char c : keys) fe.add_key(Key::character(static_cast<std::uint8_t>(c)), at++);
  return at;
}

class ScenarioRun {
 public:
  // `entry` is what is typed at the password prompt.
  ScenarioRun(std::string_view entry, const std::optional<FaultRule>& rule) {
    dir.write("QUIVELON.OPT", record_bytes(options_with(kOldPalette)));
    dir.write("QUIVELON.HLP", help_file());
    dir.write("QUIV0003.PIC", picture_file());
    pc->dos.set_host_fs(spy);
    pc->dos.set_current_directory(dir.str(), kProgramName);
    if (rule) fault.add(*rule);
    fe.record_frames(true);
    type_spaced(fe, std::string(entry) + "\r7\r" + kEscText, 1);
    type_spaced(fe, kEdit, kEditAt);
    type_spaced(fe, "1\r3\r9\r", kAfterSaveAt);
    pc->frontend = &fe;
    outcome = run_machine(*pc, QUIVEOPT);
  }

  bool menu_seen() const {
    return std::any_of(fe.frames().begin(), fe.frames().end(), [](const PresentedFrame& f) {
      return f.mode == kModeText && row_text(f.text, 1, 1, kBanner.size()) == kBanner;
    });
  }
  // The save's note as the menu shows it after the save; empty when there is none.
  std::string note_after_save() const {
    const PresentedFrame* after = nullptr;
    for (const PresentedFrame& f : fe.frames()) {
      if (f.clock_ms == kSavedAt) after = &f;
    }
    if (after == nullptr) return "no frame after the save";
    const std::string row = row_text(after->text, kSaveNoteRow, kSaveNoteCol, 60);
    if (!row.starts_with(kNote)) return {};
    return row.substr(kNote.size(), row.find_last_not_of(' ') + 1 - kNote.size());
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      out.insert(e.path().filename().string());
    }
    return out;
  }

  TempDir dir;
  FaultHostFs fault;
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  PendingCodeSpy spy{fault, pc->dos};
  HeadlessFrontend fe;
  RunOutcome outcome;

 private:
  static std::string row_text(const TextScreen& t, int row, int col, std::size_t n) {
    std::string out;
    for (int c = col; c < col + static_cast<int>(n) && c < kTextCols; ++c) {
      out += static_cast<char>(t.at(row, c).ch);
    }
    return out;
  }
};

// A listing starts an operation, except the save's look for stale temporaries, which
// comes right after it takes the folder's lock.
bool starts_operation(HostOp op, std::optional<HostOp> before) {
  return op == HostOp::ListDir && before != HostOp::Lock;
}

// Which operation each call of the unfaulted run belongs to; a faulted run is the same
// up to its fault.
std::vector<std::size_t> operation_of_calls(const ScenarioRun& run) {
  std::vector<std::size_t> out;
  std::size_t listings = 0;
  std::optional<HostOp> before;
  for (const HostCall& c : run.fault.calls()) {
    if (starts_operation(c.op, before)) ++listings;
    out.push_back(listings - 1);
    before = c.op;
  }
  return out;
}

// No code outlives its operation, and every code pending is the fault's by the table (or
// the picture's natural short last record).
void expect_codes(const ScenarioRun& run, std::uint16_t fault_code) {
  std::size_t listings = 0;
  std::optional<HostOp> before;
  for (const PendingCodeSpy::Seen& s : run.spy.seen()) {
    const bool starts = starts_operation(s.op, before);
    before = s.op;
    if (starts) {
      EXPECT_EQ(s.pending, kDosOk) << "a code carried over into operation " << listings;
      ++listings;
      continue;
    }
    const std::string in =
        listings > 0 && listings <= kOperations.size() ? kOperations[listings - 1] : "no operation";
    const bool allowed = s.pending == kDosOk || s.pending == fault_code ||
                         (in == "picture" && s.pending == kNaturalShortRecord);
    EXPECT_TRUE(allowed) << "code " << s.pending << " pending at a " << op_name(s.op) << " of "
                         << in;
  }
  EXPECT_EQ(run.pc->dos.pending(), kDosOk);
}

const std::set<std::string> kFiles = {"QUIV0003.PIC", "QUIVELON.HLP", "QUIVELON.OPT"};

// An options file the load could not read keeps the gate shut and exits 1; any other end
// of these runs is 0.
int gate_exit(const RunOutcome& outcome) {
  return outcome.message.find("cannot read the options file") != std::string::npos ? 1 : 0;
}

TEST(FaultMatrix, EveryFileOperationSurvivesEveryFaultAtEveryStep) {
  const std::string old_bytes = record_bytes(options_with(kOldPalette));
  const std::string new_bytes = record_bytes(options_with(kNewPalette));
  const ScenarioRun baseline(kPassword, std::nullopt);
  ASSERT_TRUE(baseline.menu_seen());
  ASSERT_EQ(baseline.dir.read("QUIVELON.OPT"), new_bytes);
  ASSERT_EQ(baseline.note_after_save(), "");
  const std::vector<std::size_t> operation = operation_of_calls(baseline);
  ASSERT_EQ(operation.back(), kOperations.size() - 1) << "the scenario's operations changed";

  std::map<std::string, int> cases_per_operation;
  int cases = 0;
  int shut_gates = 0;
  int failed_saves = 0;
  const std::vector<HostCall> calls = baseline.fault.calls();
  std::map<HostOp, int> nth;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const HostOp op = calls[k].op;
    const int occurrence = ++nth[op];
    const std::size_t in_operation = operation[k];
    for (const Fault& f : kFaults) {
      if (f.short_by != 0 && !transfers(op)) continue;
      SCOPED_TRACE(std::string("call ") + std::to_string(k) + ", " + op_name(op) + " #" +
                   std::to_string(occurrence) + " in " + kOperations[in_operation] + ": " + f.name);
      const FaultRule rule{op, occurrence, f.error, f.short_by, {}};
      const ScenarioRun run(kPassword, rule);
      ++cases;
      ++cases_per_operation[kOperations[in_operation]];

      EXPECT_EQ(run.outcome.state, RunState::Exited);
      EXPECT_EQ(run.outcome.exit_code, gate_exit(run.outcome));
      EXPECT_EQ(run.names(), kFiles);
      EXPECT_EQ(run.fault.open_descriptors(), 0u);
      expect_codes(run, table_code(op, f));
      const std::string after = run.dir.read("QUIVELON.OPT");
      EXPECT_TRUE(after == old_bytes || after == new_bytes)
          << "options file of " << after.size() << " bytes";
      if (!run.menu_seen()) {
        // Only a load that could not read the file keeps the gate shut.
        EXPECT_EQ(in_operation, kLoad);
        EXPECT_EQ(after, old_bytes);
        ++shut_gates;
        continue;
      }
      EXPECT_EQ(run.fe.keys_left(), 0u) << "the run stopped before its scripted exit";
      const std::string note = run.note_after_save();
      if (in_operation != kSave) {
        EXPECT_EQ(after, new_bytes);
        EXPECT_EQ(note, "");
        continue;
      }
      if (after == old_bytes) {
        EXPECT_FALSE(note.empty()) << "a save that kept the old file said nothing";
        ++failed_saves;
      }
      if (!note.empty()) {
        EXPECT_EQ(note, expected_reason(f));
      }
    }
  }
  std::cout << "[ fault matrix ] " << calls.size() << " host calls in the run, " << cases
            << " faults injected: ";
  for (const std::string& name : kOperations)
    std::cout << name << " " << cases_per_operation[name] << ", ";
  std::cout << shut_gates << " kept the password gate shut, " << failed_saves
            << " saves kept the old file and said why\n";
}

// A fault while the options are loaded must never let a wrong entry in: here the stored
// password is "pw" and Enter alone is typed.
TEST(FaultMatrix, NoFaultDuringTheLoadOpensTheGateToAWrongEntry) {
  const std::string old_bytes = record_bytes(options_with(kOldPalette));
  const ScenarioRun baseline("", std::nullopt);
  ASSERT_FALSE(baseline.menu_seen());
  const std::vector<HostCall> calls = baseline.fault.calls();
  std::map<HostOp, int> nth;
  int cases = 0;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const HostOp op = calls[k].op;
    const int occurrence = ++nth[op];
    for (const Fault& f : kFaults) {
      if (f.short_by != 0 && !transfers(op)) continue;
      SCOPED_TRACE(std::string("call ") + std::to_string(k) + ", " + op_name(op) + ": " + f.name);
      const ScenarioRun run("", FaultRule{op, occurrence, f.error, f.short_by, {}});
      ++cases;
      EXPECT_FALSE(run.menu_seen()) << "a wrong entry opened the menu";
      EXPECT_EQ(run.outcome.exit_code, gate_exit(run.outcome));
      EXPECT_EQ(run.dir.read("QUIVELON.OPT"), old_bytes);
    }
  }
  std::cout << "[ fault matrix ] " << cases << " faults injected at the gate with a wrong entry\n";
}

}  // namespace

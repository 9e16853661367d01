#include "quiveopt/options_file.h"

#include <string>

#include "platform/pc.h"
#include "quiveopt/program_state.h"

namespace {

constexpr std::uint16_t kRecordSize = sizeof(OPT_RECORD_LAYOUT);
constexpr std::string_view kLoadName = "quivelon.opt";

std::string data_file_name(const ProgramState& s, std::string_view bare_name) {
  return std::string(s.PROGRAM_PATH.view()).append(bare_name);
}

}  // namespace

void GET_PARMS(ProgramState& s) {
  Dos& dos = s.pc.dos;
  dos.assign(s.OPT_PARM_FILE, data_file_name(s, kLoadName));
  // Read-only, so a file without write permission is still read and its password kept.
  dos.reset(s.OPT_PARM_FILE, kRecordSize, FileMode::ReadOnly);
  const std::uint16_t open_code = dos.pending();
  const int open_errno = dos.last_host_error();
  dos.read_record(s.OPT_PARM_FILE, &s.OPT_RECORD);
  const std::uint16_t read_code = dos.pending();
  const int read_errno = dos.last_host_error();
  dos.close(s.OPT_PARM_FILE);
  dos.IORESULT();

  // No file at all is the first run. A short file loads as far as it goes (100 with no
  // host error); anything else means a file is there that we could not read.
  const bool opened = open_code == kDosOk;
  const bool short_file = opened && read_code == kDosReadError && read_errno == 0;
  s.options_missing = open_code == kDosFileNotFound;
  s.options_unreadable = open_code != kDosFileNotFound && read_code != kDosOk && !short_file;
  s.options_unreadable_errno = !s.options_unreadable ? 0 : opened ? read_errno : open_errno;
}

ReplaceFailure SAVE_PARMS(ProgramState& s) {
  Dos& dos = s.pc.dos;
  const ReplaceOutcome outcome =
      dos.replace_file(data_file_name(s, kOptionsFileName), &s.OPT_RECORD, kRecordSize);
  dos.IORESULT();
  // Reloading after a failure could bring an older file's values back over the edits.
  if (outcome.ok()) GET_PARMS(s);
  return outcome.failure;
}

std::string_view save_failure_text(ReplaceFailure failure) {
  switch (failure) {
    case ReplaceFailure::ReadOnly:
      return "read-only file";
    case ReplaceFailure::AccessDenied:
      return "access denied";
    case ReplaceFailure::DiskFull:
      return "disk full";
    case ReplaceFailure::DiskError:
      return "disk error";
    case ReplaceFailure::TooManyFiles:
      return "too many open files";
    case ReplaceFailure::Busy:
      return "busy";
    case ReplaceFailure::None:
      break;
  }
  return {};
}

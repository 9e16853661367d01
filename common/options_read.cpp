#include "common/options_read.h"

#include <system_error>

#include "common/saver_state.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t kRecordSize = sizeof(OPT_RECORD_LAYOUT);
constexpr std::string_view kLoadName = "quivelon.opt";

}  // namespace

std::string data_file_name(const SaverState& s, std::string_view bare_name) {
  return std::string(s.PROGRAM_PATH.view()).append(bare_name);
}

void GET_PARMS(SaverState& s) {
  Dos& dos = s.pc.dos;
  dos.assign(s.OPT_PARM_FILE, data_file_name(s, kLoadName));
  // Read-only, so a file without write permission is still read and its password kept.
  dos.reset_held(s.OPT_PARM_FILE, s.options_held, kRecordSize);
  const std::uint16_t open_code = dos.pending();
  const int open_errno = dos.last_host_error();
  const WalkRefusal refusal = dos.last_refusal();
  dos.read_record(s.OPT_PARM_FILE, &s.OPT_RECORD);
  const std::uint16_t read_code = dos.pending();
  const int read_errno = dos.last_host_error();
  dos.close(s.OPT_PARM_FILE);
  dos.IORESULT();

  // No file at all is the first run. A short file loads as far as it goes (100 with no
  // host error); anything else means a file is there that we could not read. Another
  // user's link is not read through: the record stays as it is, and a save says why.
  const bool opened = open_code == kDosOk;
  const bool short_file = opened && read_code == kDosReadError && read_errno == 0;
  s.options_refusal = opened ? WalkRefusal::None : refusal;
  const bool foreign_link = s.options_refusal == WalkRefusal::ForeignLink;
  s.options_missing = open_code == kDosFileNotFound;
  s.options_unreadable =
      !foreign_link && open_code != kDosFileNotFound && read_code != kDosOk && !short_file;
  s.options_unreadable_errno = !s.options_unreadable ? 0 : opened ? read_errno : open_errno;
}

std::string options_unreadable_reason(const SaverState& s) {
  switch (s.options_refusal) {
    case WalkRefusal::ForeignLink:
      return std::string(kOptionsFileName) + " is another user's link";
    case WalkRefusal::NotRegular:
      return "not a regular file";
    case WalkRefusal::None:
      break;
  }
  return std::system_category().message(s.options_unreadable_errno);
}

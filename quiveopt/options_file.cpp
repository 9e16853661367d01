/*
 * Writes the option record to its file in one replacement and turns a failed save's reason into
 * words. Only a save that went through is followed by GET_PARMS, which loads the record again from
 * the file.
 */
#include "quiveopt/options_file.h"

#include <string>

#include "platform/pc.h"
#include "quiveopt/program_state.h"

namespace {

// Goes to replace_file with the address of OPT_RECORD, so the record is written just as it lies in
// memory.
constexpr std::uint16_t kRecordSize = sizeof(OPT_RECORD_LAYOUT);

}  // namespace

ReplaceFailure SAVE_PARMS(ProgramState& s) {
  Dos& dos = s.pc.dos;
  const ReplaceOutcome outcome = dos.replace_file(data_file_name(s, kOptionsFileName),
                                                  s.options_held, &s.OPT_RECORD, kRecordSize);
  // The value is dropped: outcome alone decides whether the save worked.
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
    case ReplaceFailure::ForeignLink:
      return "QUIVELON.OPT is another user's link";
    case ReplaceFailure::Replaced:
      return "the options file was replaced";
    case ReplaceFailure::NotRegular:
      return "not a regular file";
    case ReplaceFailure::None:
      break;
  }
  // None ends here, as does a value outside the enumeration; the caller then gets an empty text.
  return {};
}

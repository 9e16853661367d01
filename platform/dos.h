#pragma once
// DOS on the host. Drive C: is the host root (or, when the current directory cannot be
// written as a DOS path, the current directory itself). Names resolve per component
// without regard to case. Every operation leaves its failure as the pending result code;
// typed-file operations run whatever is pending, a text line read does nothing while a
// code is pending, and IORESULT takes the code and clears it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"
#include "platform/path_walk.h"
#include "platform/pstring.h"

inline constexpr std::uint16_t kDosOk = 0;
inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosPathNotFound = 3;
inline constexpr std::uint16_t kDosTooManyFiles = 4;
inline constexpr std::uint16_t kDosAccessDenied = 5;
inline constexpr std::uint16_t kDosReadError = 100;   // read past end, short record
inline constexpr std::uint16_t kDosWriteError = 101;  // short write, disk full
inline constexpr std::uint16_t kDosFileNotOpen = 103;

// The runtime's FileMode for Reset.
enum class FileMode : std::uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };

// The one table from host errors to DOS result codes.
std::uint16_t dos_code_for(HostOp op, int host_errno);
// Its part that goes by the error alone, whatever the call: 2, 3, 4 or 5; kDosOk for an
// error that the call decides.
std::uint16_t dos_code_of_error(int host_errno);

// A typed file of fixed-size records.
struct DosFile {
  std::string name;  // as assigned, a DOS path
  std::string host_path;
  int fd = -1;
  std::uint16_t rec_size = 128;
  bool is_open() const { return fd >= 0; }
};

// A text file read line by line.
struct DosTextFile {
  std::string name;
  int fd = -1;
  std::array<std::uint8_t, 512> buf{};
  std::size_t pos = 0;
  std::size_t end = 0;
  bool at_eof = false;     // end of file or Ctrl-Z: every further line is empty
  std::uint64_t left = 0;  // bytes the host may still give; past them the text ends
  bool is_open() const { return fd >= 0; }
};

// A text file read without a cap on what it costs.
inline constexpr std::uint64_t kWholeText = ~std::uint64_t{0};

// Why a safe replacement failed, for the user-facing message.
enum class ReplaceFailure {
  None,
  ReadOnly,
  AccessDenied,
  DiskFull,
  DiskError,
  TooManyFiles,
  Busy,         // another save held the folder's lock all the time a save waits for it
  ForeignLink,  // another user's link on the way, to what is not theirs
  Replaced,     // the name no longer holds the file it held when it was read
  NotRegular    // a FIFO, device or socket of the file's name
};

struct ReplaceOutcome {
  std::uint16_t code = kDosOk;
  ReplaceFailure failure = ReplaceFailure::None;
  bool ok() const { return failure == ReplaceFailure::None; }
};

class Dos {
 public:
  Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;
  ~Dos();  // closes whatever is still open

  // The host seam; it must outlive this object (the destructor closes through it).
  void set_host_fs(HostFs& fs) { fs_ = &fs; }
  // The host's current directory at start (an absolute path); drive C: follows from it,
  // nameable only where FEXPAND of `program_name`, the name the program was started by, fits.
  void set_current_directory(const std::string& host_cwd, std::string_view program_name);
  const std::string& current_directory() const { return cwd_host_; }

  // "C:\" + current directory + "\" + name, upper case, "." and ".." resolved.
  std::string FEXPAND(std::string_view name) const;
  // A name the host may see where a bare file name is expected.
  static bool is_bare_name(std::string_view name);
  // The host path a DOS name reaches (case-insensitive per component, upper-case name
  // preferred, then the byte-wise smallest); the name as given where nothing matches.
  std::string host_path(std::string_view dos_name) const;
  // The same, with the errno of a directory listing that failed (0 when none did).
  int resolve(std::string_view dos_name, std::string& host) const;

  void assign(DosFile& f, std::string_view name);
  void reset(DosFile& f, std::uint16_t rec_size, FileMode mode = FileMode::ReadWrite);
  // Assigns prefix + bare_name and opens it; a name that is not bare fails with code 2
  // without reaching the host.
  void reset_bare(DosFile& f, std::string_view prefix, std::string_view bare_name,
                  std::uint16_t rec_size, FileMode mode);
  // A short record brings the bytes there are to the start of dst and sets 100.
  void read_record(DosFile& f, void* dst);
  void close(DosFile& f);
  // Opens the file for reading as the walk of path_walk.h finds it, which leaves `held`
  // holding its folder and what was there (nothing, when the file is missing: code 2).
  void reset_held(DosFile& f, HeldName& held, std::uint16_t rec_size);

  void assign(DosTextFile& f, std::string_view name);
  // Opens for reading; at most `limit` bytes of the file are read, the text ending there.
  void reset(DosTextFile& f, std::uint64_t limit = kWholeText);
  void readln(DosTextFile& f, STRING255& line);
  void close(DosTextFile& f);

  // Writes `data` as the whole new content of the file named `dos_name`, so that the file
  // is at every moment its old content or the new, however many saves run at once. The
  // name is walked to as path_walk.h says (another user's link is refused), unless `held`
  // already holds it, as reset_held left it. Under an exclusive lock on the file's folder
  // (waited for up to 2 s, then Busy) the name must still hold what `held` found, else
  // Replaced; then a temporary of a name unique to the save in that folder, synced and
  // renamed over the name in that folder (a rename follows no link), the folder synced.
  // Refuses a read-only file. An existing file keeps its name, mode and (where allowed)
  // owner. Where no temporary can be created but the file is writable, the content is
  // written over the file's start, the rest cut off, never truncated first. A failure is
  // also left as the pending code.
  ReplaceOutcome replace_file(std::string_view dos_name, HeldName& held, const void* data,
                              std::size_t size);
  ReplaceOutcome replace_file(std::string_view dos_name, const void* data, std::size_t size) {
    HeldName held;
    return replace_file(dos_name, held, data, size);
  }
  // Whether `name` is a temporary of replace_file for the file `file_name`:
  // "." + file_name + ".save-" + six letters or digits.
  static bool is_replace_temporary(std::string_view name, std::string_view file_name);

  std::uint16_t IORESULT() {
    std::uint16_t r = result_;
    result_ = kDosOk;
    return r;
  }
  std::uint16_t pending() const { return result_; }
  // The host errno behind the last failure, for messages printed outside the screen.
  int last_host_error() const { return last_errno_; }
  // What the walk refused at the last failure, if that was a refusal.
  WalkRefusal last_refusal() const { return refusal_; }

 private:
  // Typed-file writes and a pending code of a test's choosing, which the programs never use.
  friend struct DosTesting;

  void fail(HostOp op, int err);
  // A refusal of the walk: access denied, and why.
  void refuse(WalkRefusal why);
  // As fail(); a missing file whose directory is missing too is "path not found".
  void fail_at(HostOp op, int err, const std::string& host_path);
  // The next byte of a text file without taking it; kTextEnd at its end, kTextFailed
  // (with the code set) when the read fails.
  int peek_text(DosTextFile& f);
  // Opens the file a DOS name reaches, refusing what DOS could not open as a file; -1 with
  // the code set when it fails.
  int open_host(std::string_view dos_name, int flags, bool for_writing,
                std::string* resolved = nullptr);
  void close_fd(int& fd);
  // False, with 103 pending, for a file that is not open.
  bool require_open(int fd);
  bool is_dos_cwd_prefix(const std::vector<std::string>& parts) const;
  // Drive letter and components of a DOS name as given (case kept), "." and ".." resolved.
  struct DosPath {
    char drive = 'C';
    std::vector<std::string> parts;
  };
  DosPath split_dos_path(std::string_view name) const;
  struct HostFailure {
    HostOp op = HostOp::Write;
    int err = 0;  // 0: no failure
  };
  ReplaceOutcome replace_failed(HostOp op, int err, const std::string& host_path);
  // Resolves the DOS name (its host path in `host`) and walks to it from the current
  // directory where it lies there, else from the root.
  WalkEnd walk(std::string_view dos_name, int open_flags, HeldName& held, std::string& host);
  // The code and refusal a walk that failed leaves.
  void walk_failed(const WalkEnd& end, const std::string& host_path);
  static bool same_name(std::string_view a, std::string_view b);
  // With the folder held: locked, then the name checked and replaced.
  ReplaceOutcome replace_in_folder(const HeldName& held, const void* data, std::size_t size);
  // The file refused if it is not what was held or not writable, else replaced.
  ReplaceOutcome replace_checked(const HeldName& held, const void* data, std::size_t size);
  enum class FolderLock { Held, Unsupported, Busy };
  // Takes the folder's exclusive lock, waiting for it a while.
  FolderLock lock_folder(int folder_fd);
  // Temporaries of the file that killed saves of this user left; called with the folder's
  // lock held, when no other save can be writing one.
  void remove_stale_temporaries(const HeldName& held, std::size_t size);
  // The steps with the folder held (or, without locks, open); `old` is the file being
  // replaced, null for a new one.
  ReplaceOutcome replace_locked(const HeldName& held, const HostStat* old, const void* data,
                                std::size_t size);
  // Creates a new temporary beside the file; its path in `temp`.
  HostResult create_temporary(const HeldName& held, std::string& temp);
  HostFailure copy_owner_and_mode(int fd, const HostStat& old);
  // Over the file `old`, which must still be what the name holds.
  ReplaceOutcome write_in_place(const HeldName& held, const HostStat& old, const void* data,
                                std::size_t size);
  // The file's first bytes, as many as `bytes` holds (it shrinks to what there was).
  HostFailure read_start(int fd, std::vector<std::uint8_t>& bytes);
  // The content over the file's start and the file cut to its size; on a failure the old
  // start is put back.
  HostFailure overwrite(int fd, const void* data, std::size_t size,
                        const std::vector<std::uint8_t>& old);
  void put_back(int fd, const std::vector<std::uint8_t>& old, std::size_t size);
  // Writes, syncs and closes fd; the first step that failed (a short write is ENOSPC).
  HostFailure write_sync_close(int fd, const void* data, std::size_t size);
  // Syncs and closes fd unless a step before failed; the first failure.
  HostFailure sync_close(int fd, HostFailure failed);

  HostFs* fs_;
  std::string cwd_host_ = "/";
  std::string drive_root_ = "/";        // host directory that C:\ stands for
  std::vector<std::string> cwd_parts_;  // its components below C:\, upper case
  std::uint16_t result_ = kDosOk;
  int last_errno_ = 0;
  WalkRefusal refusal_ = WalkRefusal::None;
  std::vector<int> open_fds_;  // closed by the destructor if the program left them open
};

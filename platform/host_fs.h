#pragma once
// The one seam between the DOS layer and the host: every host file call goes through it,
// so a test can inject errors and short transfers at any step.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class HostOp {
  Open,
  Read,
  Write,
  Fsync,
  Close,
  Rename,
  Unlink,
  Stat,
  Chmod,
  Chown,
  ListDir,
  SyncDir,
  ReadLink,
  Lock,
  Truncate
};

// A file we create is the user's alone (the umask may take off more); a file that is there
// keeps its own mode, which a user may have widened on purpose.
inline constexpr unsigned kNewFileMode = 0600;
// A file without any of these is read-only, as DOS has it, whatever the permission checks
// (which do not stop root) would allow.
inline constexpr unsigned kAnyWriteBit = 0222;

struct HostResult {
  std::int64_t value = 0;  // fd for open, byte count for read/write
  int error = 0;           // errno, 0 on success
  bool ok() const { return error == 0; }
};

struct HostStat {
  unsigned mode = 0;  // permission bits
  unsigned uid = 0;
  unsigned gid = 0;
  bool is_dir = false;
  bool is_regular = false;
  bool is_symlink = false;
  std::int64_t size = 0;  // bytes, for a regular file
  std::uint64_t dev = 0;  // with ino, which file this is
  std::uint64_t ino = 0;
};

class HostFs {
 public:
  virtual ~HostFs() = default;
  virtual HostResult open(const std::string& path, int flags, unsigned mode) = 0;
  virtual HostResult read(int fd, void* buf, std::size_t n) = 0;
  virtual HostResult write(int fd, const void* buf, std::size_t n) = 0;
  virtual HostResult fsync(int fd) = 0;
  virtual HostResult close(int fd) = 0;
  virtual HostResult rename(const std::string& from, const std::string& to) = 0;
  virtual HostResult unlink(const std::string& path) = 0;
  // follow = false: lstat.
  virtual HostResult stat(const std::string& path, HostStat& st, bool follow) = 0;
  virtual HostResult fchmod(int fd, unsigned mode) = 0;
  virtual HostResult fchown(int fd, unsigned uid, unsigned gid) = 0;
  virtual HostResult list_dir(const std::string& path, std::vector<std::string>& names) = 0;
  virtual HostResult sync_dir(const std::string& path) = 0;
  virtual HostResult read_link(const std::string& path, std::string& target) = 0;
  // The calls a save makes on descriptors: flock (LOCK_EX, LOCK_NB, ...), a write at an
  // offset, ftruncate. fstat and pwrite count as a stat and a write.
  virtual HostResult fstat(int fd, HostStat& st) = 0;
  virtual HostResult flock(int fd, int operation) = 0;
  virtual HostResult pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) = 0;
  virtual HostResult ftruncate(int fd, std::int64_t length) = 0;
  // Calls on a name in a folder open as `dir_fd`, none of which follows a symbolic link at
  // the name itself (open_at adds O_NOFOLLOW; stat_at is an lstat). They count as the
  // calls they stand for: open_at an open, list_dir_at a listing, sync_dir_at a folder's
  // sync.
  virtual HostResult open_at(int dir_fd, const std::string& name, int flags, unsigned mode) = 0;
  virtual HostResult stat_at(int dir_fd, const std::string& name, HostStat& st) = 0;
  virtual HostResult read_link_at(int dir_fd, const std::string& name, std::string& target) = 0;
  virtual HostResult rename_at(int dir_fd, const std::string& from, const std::string& to) = 0;
  virtual HostResult unlink_at(int dir_fd, const std::string& name) = 0;
  virtual HostResult list_dir_at(int dir_fd, std::vector<std::string>& names) = 0;
  virtual HostResult sync_dir_at(int dir_fd) = 0;
};

// The real file system.
HostFs& posix_host_fs();

// How open_regular ended.
struct RegularOpen {
  int fd = -1;
  int error = 0;             // errno of the step that failed, 0 when the file is open
  HostOp op = HostOp::Open;  // that step
  bool existed = false;      // something was at the path before the open
  bool not_regular = false;  // refused: a directory (EISDIR), FIFO, device or socket (EACCES)
  HostStat st;               // what is open (fstat), or what stat found
  bool ok() const { return error == 0; }
};

// Opens `path` only if it is a regular file (or, with O_CREAT, nothing is there yet), and
// never blocks or takes a terminal on the way: stat, refuse anything else, open with
// O_NONBLOCK | O_NOCTTY | O_CLOEXEC added, then fstat the descriptor, as the name may
// have been given to a FIFO or a device in between. `refuse_read_only`: an existing file
// with no write bit at all fails with EACCES before it is opened (root's permission
// checks would let it through).
RegularOpen open_regular(HostFs& fs, const std::string& path, int flags, unsigned mode,
                         bool refuse_read_only);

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
  ReadLink
};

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
};

// The real file system.
HostFs& posix_host_fs();

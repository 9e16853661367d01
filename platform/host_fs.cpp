/*
 * Puts POSIX calls behind the HostFs interface and builds a guarded open on top of it. Calls
 * return errno inside a HostResult, so callers need not read the global before something else
 * changes it. The path calls and the descriptor-relative calls share helpers for stat conversion,
 * link reading and folder listing. open_regular takes any HostFs and uses only its stat, open,
 * fstat and close.
 */
#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Runs a call again while a signal interrupts it; keeps the value and errno apart.
template <typename Call>
HostResult retrying(Call call) {
  // Only EINTR loops; any other error ends the call. errno is read straight after the failure,
  // before another call can overwrite it.
  for (;;) {
    auto value = call();
    if (value >= 0) return {static_cast<std::int64_t>(value), 0};
    if (errno != EINTR) return {-1, errno};
  }
}

class PosixHostFs final : public HostFs {
 public:
  HostResult open(const std::string& path, int flags, unsigned mode) override {
    return retrying([&] { return ::open(path.c_str(), flags, static_cast<mode_t>(mode)); });
  }
  HostResult read(int fd, void* buf, std::size_t n) override {
    return retrying([&] { return ::read(fd, buf, n); });
  }
  HostResult write(int fd, const void* buf, std::size_t n) override {
    return retrying([&] { return ::write(fd, buf, n); });
  }
  HostResult fsync(int fd) override {
    return retrying([&] { return ::fsync(fd); });
  }
  // A close interrupted by a signal has still released the descriptor on Linux: no retry.
  HostResult close(int fd) override {
    // An interrupted close counts as success. Trying again could close a descriptor that another
    // thread has just been given under the same number.
    if (::close(fd) == 0 || errno == EINTR) return {};
    return {-1, errno};
  }
  HostResult rename(const std::string& from, const std::string& to) override {
    return retrying([&] { return ::rename(from.c_str(), to.c_str()); });
  }
  HostResult unlink(const std::string& path) override {
    return retrying([&] { return ::unlink(path.c_str()); });
  }
  HostResult stat(const std::string& path, HostStat& st, bool follow) override {
    struct stat raw {};
    HostResult r =
        retrying([&] { return follow ? ::stat(path.c_str(), &raw) : ::lstat(path.c_str(), &raw); });
    // On failure the caller's `st` is left as it was.
    if (r.ok()) st = from_raw(raw);
    return r;
  }
  HostResult fstat(int fd, HostStat& st) override {
    struct stat raw {};
    HostResult r = retrying([&] { return ::fstat(fd, &raw); });
    if (r.ok()) st = from_raw(raw);
    return r;
  }
  HostResult flock(int fd, int operation) override {
    return retrying([&] { return ::flock(fd, operation); });
  }
  HostResult pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) override {
    return retrying([&] { return ::pwrite(fd, buf, n, static_cast<off_t>(offset)); });
  }
  HostResult ftruncate(int fd, std::int64_t length) override {
    return retrying([&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
  }
  HostResult fchmod(int fd, unsigned mode) override {
    return retrying([&] { return ::fchmod(fd, static_cast<mode_t>(mode)); });
  }
  HostResult fchown(int fd, unsigned uid, unsigned gid) override {
    return retrying([&] { return ::fchown(fd, uid, gid); });
  }
  HostResult list_dir(const std::string& path, std::vector<std::string>& names) override {
    return list_open_dir(::opendir(path.c_str()), names);
  }
  HostResult sync_dir(const std::string& path) override {
    // A folder's entries are made durable by syncing a descriptor open on the folder itself, which
    // may be opened for reading only.
    HostResult fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!fd.ok()) return fd;
    // The result is taken before the close, so an error from fsync is the one returned, whatever
    // close does to errno.
    HostResult r = fsync(static_cast<int>(fd.value));
    ::close(static_cast<int>(fd.value));
    return r;
  }
  HostResult read_link(const std::string& path, std::string& target) override {
    // AT_FDCWD makes a relative path start at the current directory, as plain readlink does.
    return read_link_at(AT_FDCWD, path, target);
  }
  HostResult open_at(int dir_fd, const std::string& name, int flags, unsigned mode) override {
    return retrying([&] {
      // With O_NOFOLLOW a symbolic link at the name makes the open fail instead of leading out of
      // the folder.
      return ::openat(dir_fd, name.c_str(), flags | O_NOFOLLOW, static_cast<mode_t>(mode));
    });
  }
  HostResult stat_at(int dir_fd, const std::string& name, HostStat& st) override {
    struct stat raw {};
    HostResult r =
        retrying([&] { return ::fstatat(dir_fd, name.c_str(), &raw, AT_SYMLINK_NOFOLLOW); });
    if (r.ok()) st = from_raw(raw);
    return r;
  }
  HostResult read_link_at(int dir_fd, const std::string& name, std::string& target) override {
    std::string buf(256, '\0');
    for (;;) {
      ssize_t n = ::readlinkat(dir_fd, name.c_str(), buf.data(), buf.size());
      if (n < 0) return {-1, errno};
      // readlinkat cuts a long target without an error and adds no terminator, so only a result
      // shorter than the buffer is known to be whole. A target of exactly 256 bytes fills the
      // first buffer and is read again with 512.
      if (static_cast<std::size_t>(n) < buf.size()) {
        buf.resize(static_cast<std::size_t>(n));
        target = std::move(buf);
        return {n, 0};
      }
      buf.resize(buf.size() * 2);  // possibly cut off: try again with more room
    }
  }
  HostResult rename_at(int dir_fd, const std::string& from, const std::string& to) override {
    return retrying([&] { return ::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()); });
  }
  HostResult unlink_at(int dir_fd, const std::string& name) override {
    // Flags of 0 remove a file name only; a folder would need AT_REMOVEDIR.
    return retrying([&] { return ::unlinkat(dir_fd, name.c_str(), 0); });
  }
  // A descriptor of its own, so the folder's own offset is never moved.
  HostResult list_dir_at(int dir_fd, std::vector<std::string>& names) override {
    HostResult fd = open_at(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!fd.ok()) {
      names.clear();
      return fd;
    }
    DIR* dir = ::fdopendir(static_cast<int>(fd.value));
    if (dir == nullptr) {
      // Saved first, because the close below may change errno.
      const int err = errno;
      ::close(static_cast<int>(fd.value));
      names.clear();
      return {-1, err};
    }
    // The DIR now owns the descriptor, and closedir in list_open_dir releases it; closing it here
    // as well would be a second close.
    return list_open_dir(dir, names);
  }
  HostResult sync_dir_at(int dir_fd) override { return fsync(dir_fd); }

 private:
  static HostStat from_raw(const struct stat& raw) {
    HostStat st;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100644
    // becomes 0644.
    st.mode = raw.st_mode & 07777u;
    st.uid = raw.st_uid;
    st.gid = raw.st_gid;
    st.is_dir = S_ISDIR(raw.st_mode);
    st.is_regular = S_ISREG(raw.st_mode);
    st.is_symlink = S_ISLNK(raw.st_mode);
    st.size = raw.st_size;
    st.dev = raw.st_dev;
    st.ino = raw.st_ino;
    return st;
  }
  // Reads and closes `dir` (null: opening it failed, with errno set).
  static HostResult list_open_dir(DIR* dir, std::vector<std::string>& names) {
    names.clear();
    if (dir == nullptr) return {-1, errno};
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be 0 beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    int err = errno;
    ::closedir(dir);
    // After a read error `names` may hold the entries read so far, so the result must be checked
    // before they are used.
    if (err != 0) return {-1, err};
    return {static_cast<std::int64_t>(names.size()), 0};
  }
};

}  // namespace

HostFs& posix_host_fs() {
  static PosixHostFs fs;
  return fs;
}

namespace {

// `op` keeps its default, Open, and `fd` stays -1, so a refusal looks like a failed open with
// not_regular set.
RegularOpen refused(RegularOpen found) {
  found.not_regular = true;
  found.error = found.st.is_dir ? EISDIR : EACCES;
  return found;
}

}  // namespace

RegularOpen open_regular(HostFs& fs, const std::string& path, int flags, unsigned mode,
                         bool refuse_read_only) {
  RegularOpen r;
  HostResult found = fs.stat(path, r.st, true);
  r.existed = found.ok();
  // A missing file is acceptable only when the open may create it; any other stat error ends here.
  if (!found.ok() && !(found.error == ENOENT && (flags & O_CREAT) != 0)) {
    r.op = HostOp::Stat;
    r.error = found.error;
    return r;
  }
  if (r.existed && !r.st.is_regular) return refused(r);
  // Mode 0444 & 0222 is 0 and is refused; 0644 leaves 0200 and goes on.
  if (r.existed && refuse_read_only && (r.st.mode & kAnyWriteBit) == 0) {
    r.error = EACCES;
    return r;
  }
  // O_NONBLOCK keeps the open from waiting for a writer if the name has become a FIFO since the
  // stat.
  HostResult opened = fs.open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (!opened.ok()) {
    r.error = opened.error;
    return r;
  }
  const int fd = static_cast<int>(opened.value);
  // Replaces the stat result, so on success `st` describes the file actually open, not what the
  // name led to earlier.
  HostResult looked = fs.fstat(fd, r.st);
  if (looked.ok() && r.st.is_regular) {
    r.fd = fd;
    return r;
  }
  // From here the descriptor is of no use to the caller and must be released, whether fstat failed
  // or found something irregular.
  fs.close(fd);
  if (!looked.ok()) {
    r.op = HostOp::Stat;
    r.error = looked.error;
    return r;
  }
  return refused(r);
}

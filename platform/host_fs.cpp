#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Runs a call again while a signal interrupts it; keeps the value and errno apart.
template <typename Call>
HostResult retrying(Call call) {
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
    if (r.ok()) st = from_raw(raw);
    return r;
  }
  HostResult fchmod(int fd, unsigned mode) override {
    return retrying([&] { return ::fchmod(fd, static_cast<mode_t>(mode)); });
  }
  HostResult fchown(int fd, unsigned uid, unsigned gid) override {
    return retrying([&] { return ::fchown(fd, uid, gid); });
  }
  HostResult list_dir(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return {-1, errno};
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    int err = errno;
    ::closedir(dir);
    if (err != 0) return {-1, err};
    return {static_cast<std::int64_t>(names.size()), 0};
  }
  HostResult sync_dir(const std::string& path) override {
    HostResult fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!fd.ok()) return fd;
    HostResult r = fsync(static_cast<int>(fd.value));
    ::close(static_cast<int>(fd.value));
    return r;
  }
  HostResult read_link(const std::string& path, std::string& target) override {
    std::string buf(256, '\0');
    for (;;) {
      ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
      if (n < 0) return {-1, errno};
      if (static_cast<std::size_t>(n) < buf.size()) {
        buf.resize(static_cast<std::size_t>(n));
        target = std::move(buf);
        return {n, 0};
      }
      buf.resize(buf.size() * 2);  // possibly cut off: try again with more room
    }
  }

 private:
  static HostStat from_raw(const struct stat& raw) {
    HostStat st;
    st.mode = raw.st_mode & 07777u;
    st.uid = raw.st_uid;
    st.gid = raw.st_gid;
    st.is_dir = S_ISDIR(raw.st_mode);
    st.is_regular = S_ISREG(raw.st_mode);
    st.is_symlink = S_ISLNK(raw.st_mode);
    return st;
  }
};

}  // namespace

HostFs& posix_host_fs() {
  static PosixHostFs fs;
  return fs;
}

#pragma once
// The base of the test seams that log, spy on or fail host calls: every call goes on to
// another file system through one hook, which sees it and decides what the caller gets.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host_fs.h"

struct ForwardedCall {
  HostOp op;
  const std::string* path;  // the path the call names; null for a call on a descriptor
  int fd;                   // the descriptor (an open folder's for a name in it); -1 for a path
  std::size_t size;         // the bytes a read or write asks for; 0 for the others
  const std::string* name = nullptr;  // a name in the folder open as fd; null for the others
};

// The call on the inner file system; `size` stands in for a transfer's byte count.
class InnerCall {
 public:
  template <typename Call>
  explicit InnerCall(const Call& call)
      : call_(&call),
        run_([](const void* c, std::size_t size) { return (*static_cast<const Call*>(c))(size); }) {
  }
  HostResult operator()(std::size_t size) const { return run_(call_, size); }

 private:
  const void* call_;
  HostResult (*run_)(const void*, std::size_t);
};

class ForwardingHostFs : public HostFs {
 public:
  HostResult open(const std::string& path, int flags, unsigned mode) final;
  HostResult read(int fd, void* buf, std::size_t n) final;
  HostResult write(int fd, const void* buf, std::size_t n) final;
  HostResult fsync(int fd) final;
  HostResult close(int fd) final;
  HostResult rename(const std::string& from, const std::string& to) final;
  HostResult unlink(const std::string& path) final;
  HostResult stat(const std::string& path, HostStat& st, bool follow) final;
  HostResult fchmod(int fd, unsigned mode) final;
  HostResult fchown(int fd, unsigned uid, unsigned gid) final;
  HostResult list_dir(const std::string& path, std::vector<std::string>& names) final;
  HostResult sync_dir(const std::string& path) final;
  HostResult read_link(const std::string& path, std::string& target) final;
  HostResult fstat(int fd, HostStat& st) final;
  HostResult flock(int fd, int operation) final;
  HostResult pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) final;
  HostResult ftruncate(int fd, std::int64_t length) final;
  HostResult open_at(int dir_fd, const std::string& name, int flags, unsigned mode) final;
  HostResult stat_at(int dir_fd, const std::string& name, HostStat& st) final;
  HostResult read_link_at(int dir_fd, const std::string& name, std::string& target) final;
  HostResult rename_at(int dir_fd, const std::string& from, const std::string& to) final;
  HostResult unlink_at(int dir_fd, const std::string& name) final;
  HostResult list_dir_at(int dir_fd, std::vector<std::string>& names) final;
  HostResult sync_dir_at(int dir_fd) final;

 protected:
  explicit ForwardingHostFs(HostFs& inner) : inner_(inner) {}
  // Every call comes through here; `inner` makes it on the inner file system.
  virtual HostResult pass(const ForwardedCall& call, const InnerCall& inner) = 0;

 private:
  template <typename Call>
  HostResult on_path(HostOp op, const std::string& path, const Call& call) {
    return pass({op, &path, -1, 0}, InnerCall(call));
  }
  template <typename Call>
  HostResult on_name(HostOp op, int dir_fd, const std::string& name, const Call& call) {
    return pass({op, nullptr, dir_fd, 0, &name}, InnerCall(call));
  }
  template <typename Call>
  HostResult on_fd(HostOp op, int fd, std::size_t size, const Call& call) {
    return pass({op, nullptr, fd, size}, InnerCall(call));
  }

  HostFs& inner_;
};

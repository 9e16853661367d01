#pragma once
// A host file system for tests and fuzzers: passes every call on to another one, keeps a
// log of them, and makes the calls a rule names fail with an errno or transfer less, or
// changes the host right after one (a file swapped between two steps).

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host_fs.h"

struct FaultRule {
  HostOp op = HostOp::Open;
  int nth = 1;                // the nth matching call, counted from 1; 0: every one
  int error = 0;              // the errno the call fails with
  std::size_t short_by = 0;   // Read/Write: this many bytes fewer instead of an error
  std::string path_contains;  // only calls on paths holding this (fd calls: the open's path)
};

struct HostCall {
  HostOp op;
  std::string path;  // for calls on a descriptor, the path it was opened with
  int error;         // what the caller saw, 0 on success
};

class FaultHostFs final : public HostFs {
 public:
  explicit FaultHostFs(HostFs& inner = posix_host_fs()) : inner_(inner) {}

  void add(FaultRule rule) { rules_.push_back({std::move(rule), 0}); }
  // Runs `change` right after the nth call of `op` on a path holding `path_contains`.
  void change_after(HostOp op, std::string path_contains, std::function<void()> change,
                    int nth = 1) {
    changes_.push_back({{op, nth, 0, 0, std::move(path_contains)}, std::move(change), 0});
  }
  void fail(HostOp op, int error, int nth = 1) { add({op, nth, error, 0, {}}); }
  void short_transfer(HostOp op, std::size_t by, int nth = 1) { add({op, nth, 0, by, {}}); }
  void clear_rules() { rules_.clear(); }

  const std::vector<HostCall>& calls() const { return calls_; }
  std::size_t count(HostOp op) const;
  // Descriptors opened through here and not closed yet.
  std::size_t open_descriptors() const { return fd_paths_.size(); }

  HostResult open(const std::string& path, int flags, unsigned mode) override;
  HostResult read(int fd, void* buf, std::size_t n) override;
  HostResult write(int fd, const void* buf, std::size_t n) override;
  HostResult fsync(int fd) override;
  HostResult close(int fd) override;
  HostResult rename(const std::string& from, const std::string& to) override;
  HostResult unlink(const std::string& path) override;
  HostResult stat(const std::string& path, HostStat& st, bool follow) override;
  HostResult fchmod(int fd, unsigned mode) override;
  HostResult fchown(int fd, unsigned uid, unsigned gid) override;
  HostResult list_dir(const std::string& path, std::vector<std::string>& names) override;
  HostResult sync_dir(const std::string& path) override;
  HostResult read_link(const std::string& path, std::string& target) override;
  HostResult fstat(int fd, HostStat& st) override;
  HostResult flock(int fd, int operation) override;
  HostResult pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) override;
  HostResult ftruncate(int fd, std::int64_t length) override;

 private:
  struct ActiveRule {
    FaultRule rule;
    int seen;  // matching calls so far
  };
  struct Change {
    FaultRule when;  // op, nth and path_contains
    std::function<void()> change;
    int seen;
  };
  void run_changes(HostOp op, const std::string& path);
  // The rule that fires for this call, if any; counts the call for every matching rule.
  const FaultRule* fires(HostOp op, const std::string& path);
  HostResult logged(HostOp op, const std::string& path, HostResult r);
  std::string path_of(int fd) const;
  // Runs `call` unless a rule makes it fail with an errno.
  template <typename Call>
  HostResult guarded(HostOp op, const std::string& path, Call call);
  // Runs `call` with the byte count a rule leaves, unless a rule makes it fail.
  template <typename Call>
  HostResult transfer(HostOp op, int fd, std::size_t n, Call call);

  HostFs& inner_;
  std::vector<ActiveRule> rules_;
  std::vector<Change> changes_;
  std::vector<HostCall> calls_;
  std::map<int, std::string> fd_paths_;
};

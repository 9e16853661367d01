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
#include "platform/testing/forwarding_host_fs.h"

struct FaultRule {
  HostOp op = HostOp::Open;
  int nth = 1;                // the nth matching call, counted from 1; 0: every one
  int error = 0;              // the errno the call fails with
  std::size_t short_by = 0;   // Read/Write: this many bytes fewer instead of an error
  std::string path_contains;  // only calls on paths holding this (fd calls: the open's path;
                              // a name in an open folder: the folder's path, "/", the name)
};

struct HostCall {
  HostOp op;
  std::string path;  // for calls on a descriptor, the path it was opened with
  int error;         // what the caller saw, 0 on success
};

class FaultHostFs final : public ForwardingHostFs {
 public:
  explicit FaultHostFs(HostFs& inner = posix_host_fs()) : ForwardingHostFs(inner) {}

  void add(FaultRule rule) { rules_.push_back({std::move(rule), 0}); }
  // Runs `change` right after the nth call of `op` on a path holding `path_contains`.
  void change_after(HostOp op, std::string path_contains, std::function<void()> change,
                    int nth = 1) {
    changes_.push_back({{op, nth, 0, 0, std::move(path_contains)}, std::move(change), 0});
  }
  void fail(HostOp op, int error, int nth = 1) { add({op, nth, error, 0, {}}); }
  void short_transfer(HostOp op, std::size_t by, int nth = 1) { add({op, nth, 0, by, {}}); }

  const std::vector<HostCall>& calls() const { return calls_; }
  std::size_t count(HostOp op) const;
  // Descriptors opened through here and not closed yet.
  std::size_t open_descriptors() const { return fd_paths_.size(); }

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
  HostResult pass(const ForwardedCall& call, const InnerCall& inner) override;
  void run_changes(HostOp op, const std::string& path);
  // The rule that fires for this call, if any; counts the call for every matching rule.
  const FaultRule* fires(HostOp op, const std::string& path);
  std::string path_of(int fd) const;

  std::vector<ActiveRule> rules_;
  std::vector<Change> changes_;
  std::vector<HostCall> calls_;
  std::map<int, std::string> fd_paths_;
};

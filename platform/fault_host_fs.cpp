/*
 * Forwards calls to an inner file system, logs what the caller saw and lets registered rules alter
 * the outcome. Operations without a byte count, close aside, go through guarded, reads and writes
 * through transfer, and both ask fires for a rule first. Calls on a descriptor are matched by the
 * path that open stored for it, until close drops the entry.
 */
#include "platform/fault_host_fs.h"

#include <algorithm>

std::size_t FaultHostFs::count(HostOp op) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [op](const HostCall& c) { return c.op == op; }));
}

const FaultRule* FaultHostFs::fires(HostOp op, const std::string& path) {
  const FaultRule* hit = nullptr;
  for (ActiveRule& active : rules_) {
    const FaultRule& rule = active.rule;
    if (rule.op != op || path.find(rule.path_contains) == std::string::npos) continue;
    // Counting goes on after a hit, so every matching rule sees the same calls: with rules for nth
    // 1 and nth 2 on one operation, the first call fires one and the second call the other. Where
    // several fire at once, the one added first wins.
    ++active.seen;
    if (hit == nullptr && (rule.nth == 0 || rule.nth == active.seen)) hit = &rule;
  }
  return hit;
}

HostResult FaultHostFs::logged(HostOp op, const std::string& path, HostResult r) {
  calls_.push_back({op, path, r.error});
  return r;
}

std::string FaultHostFs::path_of(int fd) const {
  auto it = fd_paths_.find(fd);
  // An unknown descriptor gives an empty path, which only rules with an empty path_contains match.
  return it == fd_paths_.end() ? std::string() : it->second;
}

template <typename Call>
HostResult FaultHostFs::guarded(HostOp op, const std::string& path, Call call) {
  const FaultRule* rule = fires(op, path);
  if (rule != nullptr && rule->error != 0) return logged(op, path, {-1, rule->error});
  HostResult r = call();
  // Reached only when no rule failed the call, so a rule that fails the first rename makes a
  // change set for nth 1 run after the second.
  run_changes(op, path);
  return logged(op, path, r);
}

void FaultHostFs::run_changes(HostOp op, const std::string& path) {
  for (Change& c : changes_) {
    if (c.when.op != op || path.find(c.when.path_contains) == std::string::npos) continue;
    if (++c.seen == c.when.nth || c.when.nth == 0) c.change();
  }
}

HostResult FaultHostFs::open(const std::string& path, int flags, unsigned mode) {
  HostResult r = guarded(HostOp::Open, path, [&] { return inner_.open(path, flags, mode); });
  if (r.ok()) fd_paths_[static_cast<int>(r.value)] = path;
  return r;
}

template <typename Call>
HostResult FaultHostFs::transfer(HostOp op, int fd, std::size_t n, Call call) {
  std::string path = path_of(fd);
  const FaultRule* rule = fires(op, path);
  if (rule != nullptr && rule->error != 0) return logged(op, path, {-1, rule->error});
  // Capped at n so the subtraction cannot wrap: of 512 bytes, short_by 100 leaves 412 and short_by
  // 600 leaves 0. The inner call is given the reduced count, so the file agrees with what the
  // caller is told.
  std::size_t less = rule != nullptr ? std::min(rule->short_by, n) : 0;
  return logged(op, path, call(n - less));
}

HostResult FaultHostFs::read(int fd, void* buf, std::size_t n) {
  return transfer(HostOp::Read, fd, n, [&](std::size_t k) { return inner_.read(fd, buf, k); });
}

HostResult FaultHostFs::write(int fd, const void* buf, std::size_t n) {
  return transfer(HostOp::Write, fd, n, [&](std::size_t k) { return inner_.write(fd, buf, k); });
}

HostResult FaultHostFs::fsync(int fd) {
  return guarded(HostOp::Fsync, path_of(fd), [&] { return inner_.fsync(fd); });
}

// A failed close has still released the descriptor, as on Linux.
HostResult FaultHostFs::close(int fd) {
  // Taken before the entry is erased, as the rules and the log still need it. The inner close runs
  // even when a rule fails the call, or the real descriptor would leak.
  std::string path = path_of(fd);
  fd_paths_.erase(fd);
  const FaultRule* rule = fires(HostOp::Close, path);
  HostResult r = inner_.close(fd);
  if (rule != nullptr && rule->error != 0) r = {-1, rule->error};
  return logged(HostOp::Close, path, r);
}

// Rules and the log see the old name only.
HostResult FaultHostFs::rename(const std::string& from, const std::string& to) {
  return guarded(HostOp::Rename, from, [&] { return inner_.rename(from, to); });
}

HostResult FaultHostFs::unlink(const std::string& path) {
  return guarded(HostOp::Unlink, path, [&] { return inner_.unlink(path); });
}

HostResult FaultHostFs::stat(const std::string& path, HostStat& st, bool follow) {
  return guarded(HostOp::Stat, path, [&] { return inner_.stat(path, st, follow); });
}

HostResult FaultHostFs::fchmod(int fd, unsigned mode) {
  return guarded(HostOp::Chmod, path_of(fd), [&] { return inner_.fchmod(fd, mode); });
}

HostResult FaultHostFs::fchown(int fd, unsigned uid, unsigned gid) {
  return guarded(HostOp::Chown, path_of(fd), [&] { return inner_.fchown(fd, uid, gid); });
}

HostResult FaultHostFs::list_dir(const std::string& path, std::vector<std::string>& names) {
  return guarded(HostOp::ListDir, path, [&] { return inner_.list_dir(path, names); });
}

HostResult FaultHostFs::sync_dir(const std::string& path) {
  return guarded(HostOp::SyncDir, path, [&] { return inner_.sync_dir(path); });
}

HostResult FaultHostFs::read_link(const std::string& path, std::string& target) {
  return guarded(HostOp::ReadLink, path, [&] { return inner_.read_link(path, target); });
}

HostResult FaultHostFs::fstat(int fd, HostStat& st) {
  return guarded(HostOp::Stat, path_of(fd), [&] { return inner_.fstat(fd, st); });
}

// Dos::lock_folder retries on EWOULDBLOCK, so a rule with that error costs it one more try for nth
// 1, while nth 0 makes it end as Busy.
HostResult FaultHostFs::flock(int fd, int operation) {
  return guarded(HostOp::Lock, path_of(fd), [&] { return inner_.flock(fd, operation); });
}

// Counted as HostOp::Write together with write, so nth runs across both.
HostResult FaultHostFs::pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) {
  return transfer(HostOp::Write, fd, n,
                  [&](std::size_t k) { return inner_.pwrite(fd, buf, k, offset); });
}

HostResult FaultHostFs::ftruncate(int fd, std::int64_t length) {
  return guarded(HostOp::Truncate, path_of(fd), [&] { return inner_.ftruncate(fd, length); });
}

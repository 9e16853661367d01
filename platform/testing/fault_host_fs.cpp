/*
 * Injects faults into forwarded calls and logs them. pass() handles each call: it works out the
 * path, lets fires() pick a rule, calls the inner file system in full, in part or not at all, runs
 * the changes due, and records what the caller saw.
 */
#include "platform/testing/fault_host_fs.h"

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
    ++active.seen;
    // The first rule to fire wins, yet later ones still count the call: with nth 1 and nth 2 on
    // Write, the second write meets the second rule.
    if (hit == nullptr && (rule.nth == 0 || rule.nth == active.seen)) hit = &rule;
  }
  return hit;
}

std::string FaultHostFs::path_of(int fd) const {
  auto it = fd_paths_.find(fd);
  return it == fd_paths_.end() ? std::string() : it->second;
}

void FaultHostFs::run_changes(HostOp op, const std::string& path) {
  for (Change& c : changes_) {
    if (c.when.op != op || path.find(c.when.path_contains) == std::string::npos) continue;
    if (++c.seen == c.when.nth || c.when.nth == 0) c.change();
  }
}

HostResult FaultHostFs::pass(const ForwardedCall& call, const InnerCall& inner) {
  const std::string path = call.path != nullptr   ? *call.path
                           : call.name != nullptr ? path_of(call.fd) + "/" + *call.name
                                                  : path_of(call.fd);
  const FaultRule* rule = fires(call.op, path);
  const int error = rule != nullptr ? rule->error : 0;
  HostResult r{-1, error};
  if (call.op == HostOp::Close) {
    // A failed close has still released the descriptor, as on Linux.
    fd_paths_.erase(call.fd);
    r = inner(0);
    if (error != 0) r = {-1, error};
  } else if (error == 0) {
    // Never more than the call's size: 512 bytes less 12 asks for 500, 3 less 5 asks for 0.
    const std::size_t less = rule != nullptr ? std::min(rule->short_by, call.size) : 0;
    r = inner(call.size - less);
    run_changes(call.op, path);
  }
  if (call.op == HostOp::Open && r.ok()) fd_paths_[static_cast<int>(r.value)] = path;
  calls_.push_back({call.op, path, r.error});
  return r;
}

#pragma once
// A host file system for tests that counts the bytes each read gives, and passes every call
// on unchanged.

#include <cstdint>

#include "platform/host_fs.h"
#include "platform/testing/forwarding_host_fs.h"

class ReadTally final : public ForwardingHostFs {
 public:
  explicit ReadTally(HostFs& inner = posix_host_fs()) : ForwardingHostFs(inner) {}
  std::uint64_t bytes() const { return bytes_; }
  void clear() { bytes_ = 0; }

 private:
  HostResult pass(const ForwardedCall& call, const InnerCall& inner) override {
    const HostResult r = inner(call.size);
    if (call.op == HostOp::Read && r.ok()) bytes_ += static_cast<std::uint64_t>(r.value);
    return r;
  }
  std::uint64_t bytes_ = 0;
};

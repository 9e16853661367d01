#pragma once
// Passes every host call on and notes the DOS result code pending when it was made: a
// code still pending when the next file operation resolves its name has carried over.

#include <vector>

#include "platform/dos.h"
#include "platform/testing/forwarding_host_fs.h"

class PendingCodeSpy final : public ForwardingHostFs {
 public:
  PendingCodeSpy(HostFs& inner, const Dos& dos) : ForwardingHostFs(inner), dos_(dos) {}

  struct Seen {
    HostOp op;
    std::uint16_t pending;
  };
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  HostResult pass(const ForwardedCall& call, const InnerCall& inner) override {
    seen_.push_back({call.op, dos_.pending()});
    return inner(call.size);
  }

  const Dos& dos_;
  std::vector<Seen> seen_;
};

#pragma once
// A frontend that passes every call on to another: tests and benchmarks derive from it and
// override only the calls they watch or end the run in.

#include <cstdint>

#include "platform/frontend.h"

class ForwardingFrontend : public Frontend {
 public:
  explicit ForwardingFrontend(Frontend& inner) : inner_(inner) {}

  void wait_for_key(Pc& pc) override { inner_.wait_for_key(pc); }
  void delay(Pc& pc, std::uint32_t ms) override { inner_.delay(pc, ms); }
  void poll_keys(Pc& pc) override { inner_.poll_keys(pc); }
  std::uint32_t time_of_day_ms() override { return inner_.time_of_day_ms(); }
  void bell(Pc& pc) override { inner_.bell(pc); }
  void finish(Pc& pc) override { inner_.finish(pc); }

 private:
  Frontend& inner_;
};

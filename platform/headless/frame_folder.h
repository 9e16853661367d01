#pragma once
// --frames: every presented frame (or every Nth) as a PNG in a folder, written as the
// screenshot writes it, so mode 13h frames carry the DAC of their moment as palette.
// Files are named by the frame's number among all presented frames: frame-000000.png, ...

#include <cstdint>
#include <string>
#include <vector>

struct Pc;

class FrameFolder {
 public:
  FrameFolder(std::string folder, std::uint32_t every);

  // False, with `error` naming the folder, when it is not an existing folder.
  bool check(std::string& error) const;
  // Called for each presented frame. After a failed write nothing more is written.
  void present(const Pc& pc);
  // False, with `error` saying why, when a write failed; the frames written are then removed.
  bool finish(std::string& error);

 private:
  std::string folder_;
  std::uint32_t every_;
  std::uint64_t presented_ = 0;
  std::vector<std::string> written_;
  std::string error_;
};

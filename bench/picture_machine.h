#pragma once
// A machine and the program's state with one picture file in memory, and the program's
// own decoder drawing it: the benchmarks' pictures are the program's pixels.

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "palmngr/palette.h"
#include "platform/host_fs.h"
#include "platform/pc.h"
#include "quiveopt/picture.h"
#include "quiveopt/program_state.h"

namespace picture_machine {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kDir[] = "/pictures";
inline constexpr char kName[] = "QUIV0001.PIC";

// One picture file in memory, so the decode is measured and not the host's reads.
class MemoryFs final : public HostFs {
 public:
  explicit MemoryFs(Bytes file) : file_(std::move(file)) {}

  HostResult open(const std::string& path, int, unsigned) override {
    if (path != file_path()) return {-1, ENOENT};
    pos_ = 0;
    return {kFd, 0};
  }
  HostResult read(int, void* buf, std::size_t n) override {
    const std::size_t k = std::min(n, file_.size() - pos_);
    std::memcpy(buf, file_.data() + pos_, k);
    pos_ += k;
    return {static_cast<std::int64_t>(k), 0};
  }
  HostResult close(int) override { return {}; }
  HostResult stat(const std::string& path, HostStat& st, bool) override {
    st = {};
    st.mode = 0444;
    st.is_dir = path != file_path();
    st.is_regular = !st.is_dir;
    st.size = static_cast<std::int64_t>(file_.size());
    return {};
  }
  HostResult fstat(int, HostStat& st) override { return stat(file_path(), st, true); }
  HostResult list_dir(const std::string&, std::vector<std::string>& names) override {
    names = {kName};
    return {};
  }
  HostResult write(int, const void*, std::size_t) override { return refused(); }
  HostResult fsync(int) override { return refused(); }
  HostResult rename(const std::string&, const std::string&) override { return refused(); }
  HostResult unlink(const std::string&) override { return refused(); }
  HostResult fchmod(int, unsigned) override { return refused(); }
  HostResult fchown(int, unsigned, unsigned) override { return refused(); }
  HostResult sync_dir(const std::string&) override { return refused(); }
  HostResult read_link(const std::string&, std::string&) override { return refused(); }
  HostResult flock(int, int) override { return refused(); }
  HostResult pwrite(int, const void*, std::size_t, std::int64_t) override { return refused(); }
  HostResult ftruncate(int, std::int64_t) override { return refused(); }

 private:
  static constexpr int kFd = 3;
  static HostResult refused() { return {-1, EROFS}; }
  static std::string file_path() { return std::string(kDir) + "/" + kName; }

  Bytes file_;
  std::size_t pos_ = 0;
};

// A machine and the program's state, with the picture file in memory.
struct Machine {
  explicit Machine(Bytes file) : fs(std::move(file)) {
    pc->dos.set_host_fs(fs);
    pc->dos.set_current_directory(kDir);
    const std::string exe = pc->dos.FEXPAND("QUIVEOPT.EXE");
    s->PROGRAM_PATH.assign(exe.substr(0, exe.size() - 12));
    s->OPT_RECORD.OPT_FILE_NAME.assign(kName);
    s->palette_storage = std::make_unique<PALETTE>();
    s->PAL_PTR = s->palette_storage.get();
  }
  void open() {
    s->FILE_RESULT = 0;
    s->FIRST_TIME = true;
    pc->dos.reset_bare(s->PIC_FILE, s->PROGRAM_PATH.view(), s->OPT_RECORD.OPT_FILE_NAME.view(), 256,
                       FileMode::ReadOnly);
    s->FILE_RESULT = pc->dos.IORESULT();
  }
  void close() {
    pc->dos.close(s->PIC_FILE);
    pc->dos.IORESULT();
  }

  MemoryFs fs;
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<ProgramState> s = std::make_unique<ProgramState>(*pc);
};

// The first `height` rows of `width` pixels the decoder draws.
inline Bytes decoded_rows(Machine& m, int width, int height) {
  m.pc->window.fill(0);
  m.open();
  EXPAND_PIC(*m.s);
  m.close();
  Bytes px(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    std::memcpy(px.data() + static_cast<std::size_t>(y * width),
                m.pc->window.data() + static_cast<std::size_t>(y * kScreenWidth),
                static_cast<std::size_t>(width));
  }
  return px;
}

}  // namespace picture_machine

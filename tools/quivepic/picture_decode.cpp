// The file is served from memory through the DOS layer's host seam, so the decode reads it
// record by record exactly as the preview reads a file on disk.

#include "tools/quivepic/picture_decode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "palmngr/palette.h"
#include "platform/headless/headless_frontend.h"
#include "platform/host_fs.h"
#include "platform/pc.h"
#include "quiveopt/drawing.h"
#include "quiveopt/picture.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"

namespace {

constexpr char kName[] = "QUIV0001.PIC";
constexpr char kPath[] = "/QUIV0001.PIC";
constexpr int kFd = 3;
constexpr unsigned kReadOnlyMode = 0444;

// A root directory holding the one picture file, read-only.
class OnePictureFs final : public HostFs {
 public:
  explicit OnePictureFs(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  HostResult open(const std::string& path, int, unsigned) override {
    if (path != kPath) return {0, ENOENT};
    pos_ = 0;
    return {kFd, 0};
  }
  HostResult read(int fd, void* buf, std::size_t n) override {
    if (fd != kFd) return {0, EBADF};
    const std::size_t got = std::min(n, bytes_.size() - pos_);
    if (got > 0) std::memcpy(buf, bytes_.data() + pos_, got);  // an empty file has no data()
    pos_ += got;
    return {static_cast<std::int64_t>(got), 0};
  }
  HostResult write(int, const void*, std::size_t) override { return {0, EROFS}; }
  HostResult fsync(int) override { return {0, EROFS}; }
  HostResult close(int fd) override { return {0, fd == kFd ? 0 : EBADF}; }
  HostResult rename(const std::string&, const std::string&) override { return {0, EROFS}; }
  HostResult unlink(const std::string&) override { return {0, EROFS}; }
  HostResult stat(const std::string& path, HostStat& st, bool) override {
    st = {};
    if (path == "/") {
      st.is_dir = true;
      return {};
    }
    if (path != kPath) return {0, ENOENT};
    st.is_regular = true;
    st.mode = kReadOnlyMode;
    st.size = static_cast<std::int64_t>(bytes_.size());
    return {};
  }
  HostResult fchmod(int, unsigned) override { return {0, EROFS}; }
  HostResult fchown(int, unsigned, unsigned) override { return {0, EROFS}; }
  HostResult list_dir(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    if (path != "/") return {0, ENOTDIR};
    names.emplace_back(kName);
    return {};
  }
  HostResult sync_dir(const std::string&) override { return {0, EROFS}; }
  HostResult read_link(const std::string&, std::string&) override { return {0, EINVAL}; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

PictureMachine::PictureMachine(std::span<const std::uint8_t> file, std::int16_t palette,
                               std::optional<std::uint32_t> seed)
    : fs_(std::make_unique<OnePictureFs>(file)),
      frontend_(std::make_unique<HeadlessFrontend>()),
      pc_(std::make_unique<Pc>()),
      state_(std::make_unique<ProgramState>(*pc_)) {
  frontend_->set_seed(seed);
  pc_->frontend = frontend_.get();
  pc_->dos.set_host_fs(*fs_);
  pc_->dos.set_current_directory("/");
  ProgramState& s = *state_;
  take_palette(s);
  set_program_path(s);
  s.OPT_RECORD.OPT_FILE_NAME.assign(kName);
  // The preview's steps up to the decode.
  SETVIOMODE(s, kModeVga256);
  s.PAL_PTR->INIT_PALETTE(*pc_, palette);
  open_picture(s);
}

PictureMachine::~PictureMachine() {
  close_picture(*state_);
}

DecodedPicture decode_picture(std::span<const std::uint8_t> file, std::int16_t palette,
                              std::optional<std::uint32_t> seed) {
  PictureMachine machine(file, palette, seed);
  EXPAND_PIC(machine.state());
  DecodedPicture out;
  out.window = machine.pc().window;
  for (int i = 0; i < 256; ++i) out.dac[static_cast<std::size_t>(i)] = machine.pc().dac.shown(i);
  return out;
}

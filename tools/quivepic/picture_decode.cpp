// The file is served from memory through the DOS layer's host seam, so the decode reads it
// record by record exactly as the preview reads a file on disk.

#include "tools/quivepic/picture_decode.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "common/drawing.h"
#include "common/picture.h"
#include "common/picture_show.h"
#include "common/saver_state.h"
#include "palmngr/palette.h"
#include "platform/headless/headless_frontend.h"
#include "platform/memory_host_fs.h"
#include "platform/pc.h"
#include "tools/quivepic/image.h"
#include "tools/quivepic/png_io.h"

namespace {

// The name DOS runs the tool by: its machine holds only the picture, at the root.
constexpr std::string_view kToolDosName = "QUIVEPIC.EXE";
constexpr char kName[] = "QUIV0001.PIC";
constexpr char kPath[] = "/QUIV0001.PIC";
constexpr unsigned kReadOnlyMode = 0444;

std::array<Rgb8, 256> png_palette(const std::array<DacEntry, 256>& dac) {
  std::array<Rgb8, 256> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = {dac_to_8bit(dac[i].r), dac_to_8bit(dac[i].g), dac_to_8bit(dac[i].b)};
  }
  return out;
}

}  // namespace

PictureMachine::PictureMachine(std::span<const std::uint8_t> file, std::int16_t palette,
                               std::optional<std::uint32_t> seed)
    : fs_(std::make_unique<MemoryHostFs>()),
      frontend_(std::make_unique<HeadlessFrontend>()),
      pc_(std::make_unique<Pc>()),
      state_(std::make_unique<SaverState>(*pc_)) {
  fs_->put(kPath, file, kReadOnlyMode);
  frontend_->set_seed(seed);
  pc_->frontend = frontend_.get();
  pc_->dos.set_host_fs(*fs_);
  pc_->dos.set_current_directory("/", kToolDosName);
  SaverState& s = *state_;
  take_palette(s);
  set_program_path(s, kToolDosName);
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
  out.video_memory = machine.pc().video_memory;
  for (int i = 0; i < 256; ++i) out.dac[static_cast<std::size_t>(i)] = machine.pc().dac.shown(i);
  return out;
}

std::vector<std::uint8_t> screen_png(const DecodedPicture& decoded) {
  Image screen(kScreenWidth, kScreenHeight);
  std::copy_n(decoded.video_memory.begin(), kScreenBytes, screen.pixels.begin());
  return encode_indexed_png(screen, png_palette(decoded.dac));
}

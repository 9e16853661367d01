#pragma once
// A machine whose DOS current folder is a fresh folder of the test's own, its program
// started from there by `dos_name`, and the files a test puts in the folder: options, and
// copies of the shipped help file and pictures as the build made them.

#include <memory>
#include <string>
#include <string_view>

#include "common/saver_state.h"
#include "platform/host_fs.h"
#include "platform/pc.h"
#include "tests/support/temp_dir.h"

// "QUIV000n.PIC".
std::string picture_name(int n);
// A shipped data file (QUIVELON.HLP, a picture) as the build's data folder holds it.
std::string shipped_file(std::string_view name);

struct MachineInFolder {
  // Files go through `fs` where given, a fault seam of the test's.
  explicit MachineInFolder(std::string_view dos_name, HostFs* fs = nullptr);

  void write_options(const OPT_RECORD_LAYOUT& r) const;
  void add_shipped(std::string_view name) const { dir.write(name, shipped_file(name)); }
  void add_picture(int n) const { add_shipped(picture_name(n)); }

  TempDir dir;
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
};

/*
 * Sets up a machine on a temporary folder and supplies its files, the shipped ones read from the
 * build's data folder.
 */
#include "tests/support/machine_in_folder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/options_read.h"
#include "tests/support/record_bytes.h"

// `n` is to be a single digit: 1 gives QUIV0001.PIC, while 12 would put nine characters before the
// dot, one more than a DOS name holds.
std::string picture_name(int n) {
  return "QUIV000" + std::to_string(n) + ".PIC";
}

std::string shipped_file(std::string_view name) {
  const std::string path = std::string(QUIVEOPT_BINARY_DIR) + "/quiveopt-data/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path + ": build the data_dir target");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

MachineInFolder::MachineInFolder(std::string_view dos_name, HostFs* fs) {
  if (fs != nullptr) pc->dos.set_host_fs(*fs);
  pc->dos.set_current_directory(dir.str(), dos_name);
}

void MachineInFolder::write_options(const OPT_RECORD_LAYOUT& r) const {
  dir.write(kOptionsFileName, record_bytes(r));
}

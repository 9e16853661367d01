/*
 * Saves every Nth presented frame as a PNG and takes the saved ones back if a write fails. present
 * keeps the paths it wrote and the first error; that error stops further writes and makes finish
 * delete those paths.
 */
#include "platform/headless/frame_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/headless/screenshot.h"
#include "platform/safe_text.h"

namespace {

std::string frame_name(std::uint64_t number) {
  char name[32];
  // The longest number has 20 digits: 6 + 20 + 4 and the terminator make 31 bytes.
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
  return name;
}

}  // namespace

// 0 becomes 1, as present takes a remainder by every_.
FrameFolder::FrameFolder(std::string folder, std::uint32_t every)
    : folder_(std::move(folder)), every_(every == 0 ? 1 : every) {}

bool FrameFolder::check(std::string& error) const {
  std::error_code ec;
  if (std::filesystem::is_directory(folder_, ec)) return true;
  const bool exists = std::filesystem::exists(folder_, ec);
  error = "cannot write frames to " + safe_text(folder_) +
          (exists ? ": not a folder" : ": no such folder");
  return false;
}

void FrameFolder::present(const Pc& pc) {
  // Skipped frames count too: with every_ at 3 the files are numbered 0, 3, 6.
  const std::uint64_t number = presented_++;
  if (!error_.empty() || number % every_ != 0) return;
  const std::string path = (std::filesystem::path(folder_) / frame_name(number)).string();
  // libpng removes a file it failed to finish.
  if (write_screenshot(pc, path, error_)) written_.push_back(path);
}

bool FrameFolder::finish(std::string& error) {
  if (error_.empty()) return true;
  for (const std::string& path : written_) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  written_.clear();
  error = error_;
  return false;
}

#pragma once
// Whole-file reads and writes for quivepic. A write goes to a temporary name beside the
// target and is renamed over it once complete, so a failed write leaves no partial file.
// A file replaced keeps its mode; a new one is the user's alone.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// What went wrong with a file; what() is the reason, without the file's name.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A regular file open for reading, refused as read_whole_file refuses it: a FIFO, device
// or socket before it is opened, so nothing blocks on it.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::int64_t size() const { return size_; }
  // Fills `out` unless the file ends first; never throws, so a C library may call it.
  struct Read {
    std::size_t bytes = 0;
    int error = 0;  // errno, 0 when none
  };
  Read read(std::span<std::uint8_t> out) noexcept;

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

std::vector<std::uint8_t> read_whole_file(const std::string& path);
void write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes);
// Writes the file only when no file of that name exists yet; false when one does.
bool write_file_if_absent(const std::string& path, std::span<const std::uint8_t> bytes);
// Writes the file `name` in `folder` as a save of the options does: under the folder's
// lock, a temporary renamed over the file, which DOS finds whatever the case of its name.
// The host path written.
std::filesystem::path replace_in_folder(const std::filesystem::path& folder,
                                        const std::string& name,
                                        std::span<const std::uint8_t> bytes);

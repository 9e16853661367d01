#include "tools/quivepic/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/dos.h"
#include "platform/host_fs.h"

namespace {

// The name DOS would have started the tool by: only its length matters, for a folder that
// DOS can name.
constexpr char kDosName[] = "QUIVEPIC.EXE";

// Larger than any picture file or indexed PNG read whole, by far; stops a read of a huge
// file. A PNG taken by its luma is read as it goes.
constexpr std::int64_t kMaxInputBytes = 64 << 20;

[[noreturn]] void fail(int err) {
  throw FileError(std::strerror(err));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failed close is seen.
  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
  }

 private:
  int fd_;
};

// The permission bits of the regular file at `path`, or none when there is none.
std::optional<mode_t> mode_of_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 0777;
}

// A temporary file beside `path`, removed again unless kept. It is made as a new file of
// ours is (mkstemp's 0600, less the umask) unless given the mode of the file it replaces.
class TempFile {
 public:
  explicit TempFile(const std::string& path) : name_(path + ".tmpXXXXXX") {
    const int fd = ::mkstemp(name_.data());
    if (fd < 0) fail(errno);
    fd_ = std::make_unique<Fd>(fd);
  }
  ~TempFile() {
    fd_.reset();
    if (!kept_) ::unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void write_all(std::span<const std::uint8_t> bytes, std::optional<mode_t> mode = std::nullopt) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_->get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(n < 0 ? errno : ENOSPC);
      done += static_cast<std::size_t>(n);
    }
    if (mode && ::fchmod(fd_->get(), *mode) != 0) fail(errno);
    if (::fsync(fd_->get()) != 0) fail(errno);
    fd_->close();
  }
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  std::string name_;
  std::unique_ptr<Fd> fd_;
  bool kept_ = false;
};

}  // namespace

InputFile::InputFile(const std::string& path) {
  const RegularOpen opened = open_regular(posix_host_fs(), path, O_RDONLY, 0, false);
  if (opened.not_regular && !opened.st.is_dir) throw FileError("not a regular file");
  if (!opened.ok()) fail(opened.error);
  fd_ = opened.fd;
  size_ = opened.st.size;
}

InputFile::~InputFile() {
  ::close(fd_);
}

InputFile::Read InputFile::read(std::span<std::uint8_t> out) noexcept {
  Read r;
  while (r.bytes < out.size()) {
    const ssize_t n = ::read(fd_, out.data() + r.bytes, out.size() - r.bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r.error = errno;
    if (n <= 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  return r;
}

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
  InputFile file(path);
  if (file.size() > kMaxInputBytes) throw FileError("file too large");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  const InputFile::Read got = file.read(bytes);
  if (got.error != 0) fail(got.error);
  bytes.resize(got.bytes);
  return bytes;
}

void write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  TempFile temp(path);
  temp.write_all(bytes, mode_of_file(path));
  if (::rename(temp.name().c_str(), path.c_str()) != 0) fail(errno);
  temp.keep();
}

bool write_file_if_absent(const std::string& path, std::span<const std::uint8_t> bytes) {
  TempFile temp(path);
  temp.write_all(bytes);
  // link() never replaces: a file that appeared meanwhile stays as it is.
  if (::link(temp.name().c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) return false;
    fail(errno);
  }
  return true;
}

std::filesystem::path replace_in_folder(const std::filesystem::path& folder,
                                        const std::string& name,
                                        std::span<const std::uint8_t> bytes) {
  Dos dos;
  dos.set_current_directory(folder.string(), kDosName);
  const ReplaceOutcome saved = dos.replace_file(name, bytes.data(), bytes.size());
  if (saved.failure == ReplaceFailure::ReadOnly) throw FileError("read-only file");
  if (saved.failure == ReplaceFailure::Busy) throw FileError("another save holds the folder");
  if (!saved.ok()) fail(dos.last_host_error());
  return dos.host_path(name);
}

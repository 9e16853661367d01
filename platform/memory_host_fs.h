#pragma once
// A host file system held in memory: no disk, no leftovers between runs, and fast. The
// picture tool decodes from it; fuzz targets and benchmarks run on it. Directories and
// regular files only; no symbolic links. Every node has one number of its own (st_ino).

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"

class MemoryHostFs final : public HostFs {
 public:
  MemoryHostFs();

  void make_dir(const std::string& path);
  void put(const std::string& path, std::string_view bytes, unsigned mode = 0644);
  void put(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode = 0644) {
    put(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
  }
  bool exists(const std::string& path) const { return nodes_.count(path) != 0; }
  // The file's bytes; empty when there is none.
  std::string content(const std::string& path) const;
  std::size_t open_descriptors() const { return fds_.size(); }
  // Every path that names a file, sorted.
  std::vector<std::string> files() const;

  HostResult open(const std::string& path, int flags, unsigned mode) override;
  HostResult read(int fd, void* buf, std::size_t n) override;
  HostResult write(int fd, const void* buf, std::size_t n) override;
  HostResult fsync(int fd) override;
  HostResult close(int fd) override;
  HostResult rename(const std::string& from, const std::string& to) override;
  HostResult unlink(const std::string& path) override;
  HostResult stat(const std::string& path, HostStat& st, bool follow) override;
  HostResult fchmod(int fd, unsigned mode) override;
  HostResult fchown(int fd, unsigned uid, unsigned gid) override;
  HostResult list_dir(const std::string& path, std::vector<std::string>& names) override;
  HostResult sync_dir(const std::string& path) override;
  HostResult read_link(const std::string& path, std::string& target) override;
  HostResult fstat(int fd, HostStat& st) override;
  HostResult flock(int fd, int operation) override;  // one process: never contended
  HostResult pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) override;
  HostResult ftruncate(int fd, std::int64_t length) override;
  // On the path the folder was opened by.
  HostResult open_at(int dir_fd, const std::string& name, int flags, unsigned mode) override;
  HostResult stat_at(int dir_fd, const std::string& name, HostStat& st) override;
  HostResult read_link_at(int dir_fd, const std::string& name, std::string& target) override;
  HostResult rename_at(int dir_fd, const std::string& from, const std::string& to) override;
  HostResult unlink_at(int dir_fd, const std::string& name) override;
  HostResult list_dir_at(int dir_fd, std::vector<std::string>& names) override;
  HostResult sync_dir_at(int dir_fd) override;

 private:
  struct Node {
    bool is_dir = false;
    unsigned mode = 0644;
    std::string data;
    std::uint64_t ino = 0;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::size_t pos = 0;
    bool readable = false;
    bool writable = false;
    std::string path;  // as opened
  };
  std::shared_ptr<Node> find(const std::string& path) const;
  bool parent_is_dir(const std::string& path) const;
  OpenFile* file_of(int fd);
  // The path of `name` in the folder open as `dir_fd`; empty when that is no open folder.
  std::string in_folder(int dir_fd, const std::string& name);
  static HostStat stat_of(const Node& node);
  // Writes at `at`, growing the file as needed.
  static void store(Node& node, const void* buf, std::size_t n, std::size_t at);

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<int, OpenFile> fds_;
  int next_fd_ = 3;
  std::uint64_t next_ino_ = 1;
};

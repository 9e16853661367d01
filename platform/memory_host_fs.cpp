/*
 * A file system held in memory behind the HostFs interface. nodes_ maps full paths to shared
 * nodes, and fds_ maps descriptors to open files that share those nodes, so a file's bytes outlive
 * its name while a descriptor is open. Folders hold no list of children: membership is worked out
 * from the path strings. The descriptor-relative calls turn folder and name into a full path and
 * go on to the path calls.
 */
#include "platform/memory_host_fs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// `/a/b` gives `/a`, `/a` gives `/`, and a path with no slash gives an empty string.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

MemoryHostFs::MemoryHostFs() {
  // The root must exist first, as open and rename look for the parent folder of a path like `/a`.
  make_dir("/");
}

// Parents are neither created nor checked, so the caller adds them itself.
void MemoryHostFs::make_dir(const std::string& path) {
  auto node = std::make_shared<Node>();
  node->is_dir = true;
  node->mode = 0755;
  node->ino = next_ino_++;
  nodes_[path] = std::move(node);
}

void MemoryHostFs::put(const std::string& path, std::string_view bytes, unsigned mode) {
  // A new node even when the path exists: descriptors open on the old one keep its bytes, and the
  // new file has its own inode number.
  auto node = std::make_shared<Node>();
  node->mode = mode;
  node->data.assign(bytes);
  node->ino = next_ino_++;
  nodes_[path] = std::move(node);
}

// A missing path, a folder and an empty file all give an empty string.
std::string MemoryHostFs::content(const std::string& path) const {
  const std::shared_ptr<Node> node = find(path);
  return node && !node->is_dir ? node->data : std::string();
}

std::vector<std::string> MemoryHostFs::files() const {
  std::vector<std::string> out;
  for (const auto& [path, node] : nodes_) {
    if (!node->is_dir) out.push_back(path);
  }
  return out;
}

std::shared_ptr<MemoryHostFs::Node> MemoryHostFs::find(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

bool MemoryHostFs::parent_is_dir(const std::string& path) const {
  const std::shared_ptr<Node> parent = find(parent_of(path));
  return parent && parent->is_dir;
}

// The pointer leads into fds_, so it must not be used after the descriptor is closed.
MemoryHostFs::OpenFile* MemoryHostFs::file_of(int fd) {
  auto it = fds_.find(fd);
  return it == fds_.end() ? nullptr : &it->second;
}

HostResult MemoryHostFs::open(const std::string& path, int flags, unsigned mode) {
  std::shared_ptr<Node> node = find(path);
  const int access = flags & O_ACCMODE;
  // The checks come before anything is created or truncated, so a refused open changes nothing.
  if (node && (flags & O_CREAT) && (flags & O_EXCL)) return {-1, EEXIST};
  if (!node && !(flags & O_CREAT)) return {-1, ENOENT};
  if (!node && !parent_is_dir(path)) return {-1, ENOENT};
  if (node && node->is_dir && access != O_RDONLY) return {-1, EISDIR};
  if (!node && (flags & O_DIRECTORY)) return {-1, ENOENT};
  if (node && !node->is_dir && (flags & O_DIRECTORY)) return {-1, ENOTDIR};
  if (!node) {
    // Permission bits are stored as given; no umask is applied.
    put(path, std::string_view{}, mode & 0777);
    node = find(path);
  }
  // A read-only open leaves the content alone even with O_TRUNC.
  if ((flags & O_TRUNC) && access != O_RDONLY) node->data.clear();
  OpenFile file{node, 0, access != O_WRONLY, access != O_RDONLY, path};
  // Numbers only count up here, so a stale descriptor gets EBADF instead of reaching a newer file.
  const int fd = next_fd_++;
  fds_[fd] = std::move(file);
  return {fd, 0};
}

HostResult MemoryHostFs::read(int fd, void* buf, std::size_t n) {
  OpenFile* f = file_of(fd);
  if (f == nullptr || !f->readable) return {-1, EBADF};
  if (f->node->is_dir) return {-1, EISDIR};
  const std::string& data = f->node->data;
  // Bytes left from the position, or 0 at or past the end: with 10 bytes, position 8 and n = 4, k
  // is 2. The comparison also keeps the unsigned subtraction from wrapping.
  const std::size_t k = f->pos < data.size() ? std::min(n, data.size() - f->pos) : 0;
  if (k > 0) std::memcpy(buf, data.data() + f->pos, k);
  f->pos += k;
  return {static_cast<std::int64_t>(k), 0};
}

void MemoryHostFs::store(Node& node, const void* buf, std::size_t n, std::size_t at) {
  // Growing fills any gap with zeros: 2 bytes stored at 5 in a 3-byte file make it 7 long, with
  // bytes 3 and 4 zero.
  if (node.data.size() < at + n) node.data.resize(at + n);
  if (n > 0) std::memcpy(node.data.data() + at, buf, n);
}

HostResult MemoryHostFs::write(int fd, const void* buf, std::size_t n) {
  OpenFile* f = file_of(fd);
  if (f == nullptr || !f->writable) return {-1, EBADF};
  store(*f->node, buf, n, f->pos);
  f->pos += n;
  return {static_cast<std::int64_t>(n), 0};
}

HostResult MemoryHostFs::pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) {
  OpenFile* f = file_of(fd);
  if (f == nullptr || !f->writable) return {-1, EBADF};
  if (offset < 0) return {-1, EINVAL};
  // Unlike write, this leaves the descriptor's position where it was.
  store(*f->node, buf, n, static_cast<std::size_t>(offset));
  return {static_cast<std::int64_t>(n), 0};
}

HostResult MemoryHostFs::ftruncate(int fd, std::int64_t length) {
  OpenFile* f = file_of(fd);
  if (f == nullptr || !f->writable) return {-1, EBADF};
  if (length < 0) return {-1, EINVAL};
  // Cuts the file or extends it with zeros; open positions do not move, even if they are now past
  // the end.
  f->node->data.resize(static_cast<std::size_t>(length));
  return {};
}

HostResult MemoryHostFs::flock(int fd, int) {
  // The operation is ignored and no lock is kept, so two descriptors can both succeed with
  // LOCK_EX.
  return file_of(fd) != nullptr ? HostResult{} : HostResult{-1, EBADF};
}

HostResult MemoryHostFs::fsync(int fd) {
  return file_of(fd) != nullptr ? HostResult{} : HostResult{-1, EBADF};
}

HostResult MemoryHostFs::close(int fd) {
  return fds_.erase(fd) != 0 ? HostResult{} : HostResult{-1, EBADF};
}

HostResult MemoryHostFs::rename(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> node = find(from);
  if (!node || !parent_is_dir(to)) return {-1, ENOENT};
  const std::shared_ptr<Node> there = find(to);
  if (there && there->is_dir) return {-1, EISDIR};
  // `node` keeps the file alive between the erase and the insert, which also makes renaming a path
  // to itself harmless. Descriptors open on a replaced file still see its old bytes.
  nodes_.erase(from);
  nodes_[to] = std::move(node);
  return {};
}

HostResult MemoryHostFs::unlink(const std::string& path) {
  const std::shared_ptr<Node> node = find(path);
  if (!node) return {-1, ENOENT};
  if (node->is_dir) return {-1, EISDIR};
  // Only the name goes; the node lives until the last descriptor on it is closed.
  nodes_.erase(path);
  return {};
}

// The follow flag has no effect, as there are no symbolic links here.
HostResult MemoryHostFs::stat(const std::string& path, HostStat& st, bool) {
  const std::shared_ptr<Node> node = find(path);
  if (!node) return {-1, parent_is_dir(path) || path == "/" ? ENOENT : ENOTDIR};
  st = stat_of(*node);
  return {};
}

HostResult MemoryHostFs::fstat(int fd, HostStat& st) {
  OpenFile* f = file_of(fd);
  if (f == nullptr) return {-1, EBADF};
  st = stat_of(*f->node);
  return {};
}

// Owner, group and device keep their zero defaults, so the inode number alone tells two files
// apart.
HostStat MemoryHostFs::stat_of(const Node& node) {
  HostStat st;
  st.mode = node.mode;
  st.is_dir = node.is_dir;
  st.is_regular = !node.is_dir;
  st.size = static_cast<std::int64_t>(node.data.size());
  st.ino = node.ino;
  return st;
}

HostResult MemoryHostFs::fchmod(int fd, unsigned mode) {
  OpenFile* f = file_of(fd);
  if (f == nullptr) return {-1, EBADF};
  f->node->mode = mode & 07777;
  return {};
}

HostResult MemoryHostFs::fchown(int fd, unsigned, unsigned) {
  return file_of(fd) != nullptr ? HostResult{} : HostResult{-1, EBADF};
}

HostResult MemoryHostFs::list_dir(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  const std::shared_ptr<Node> dir = find(path);
  if (!dir) return {-1, ENOENT};
  if (!dir->is_dir) return {-1, ENOTDIR};
  for (const auto& [p, node] : nodes_) {
    // Only direct children match: listing `/a` takes `/a/b` but not `/a/b/c`, whose parent is
    // `/a/b`. The root is left out because parent_of gives it itself as parent.
    if (p != "/" && parent_of(p) == path) names.push_back(name_of(p));
  }
  return {static_cast<std::int64_t>(names.size()), 0};
}

HostResult MemoryHostFs::sync_dir(const std::string& path) {
  const std::shared_ptr<Node> dir = find(path);
  return dir && dir->is_dir ? HostResult{} : HostResult{-1, ENOENT};
}

HostResult MemoryHostFs::read_link(const std::string& path, std::string&) {
  // EINVAL is what readlink reports for something that is not a link, and nothing here is one.
  return find(path) ? HostResult{-1, EINVAL} : HostResult{-1, ENOENT};
}

// Builds the full path from the one recorded when the folder was opened: `/a` and `b` give `/a/b`,
// while the root adds no second slash. An empty result means the descriptor is not an open folder,
// which the callers report as EBADF.
std::string MemoryHostFs::in_folder(int dir_fd, const std::string& name) {
  const OpenFile* f = file_of(dir_fd);
  if (f == nullptr || !f->node->is_dir) return {};
  if (name == ".") return f->path;
  if (name == "..") return f->path == "/" ? f->path : parent_of(f->path);
  return f->path == "/" ? "/" + name : f->path + "/" + name;
}

HostResult MemoryHostFs::open_at(int dir_fd, const std::string& name, int flags, unsigned mode) {
  const std::string path = in_folder(dir_fd, name);
  return path.empty() ? HostResult{-1, EBADF} : open(path, flags, mode);
}

HostResult MemoryHostFs::stat_at(int dir_fd, const std::string& name, HostStat& st) {
  const std::string path = in_folder(dir_fd, name);
  return path.empty() ? HostResult{-1, EBADF} : stat(path, st, false);
}

HostResult MemoryHostFs::read_link_at(int dir_fd, const std::string& name, std::string& target) {
  const std::string path = in_folder(dir_fd, name);
  return path.empty() ? HostResult{-1, EBADF} : read_link(path, target);
}

HostResult MemoryHostFs::rename_at(int dir_fd, const std::string& from, const std::string& to) {
  const std::string path = in_folder(dir_fd, from);
  // Both names use the same descriptor, so the test on `from` covers `to` as well.
  return path.empty() ? HostResult{-1, EBADF} : rename(path, in_folder(dir_fd, to));
}

HostResult MemoryHostFs::unlink_at(int dir_fd, const std::string& name) {
  const std::string path = in_folder(dir_fd, name);
  return path.empty() ? HostResult{-1, EBADF} : unlink(path);
}

HostResult MemoryHostFs::list_dir_at(int dir_fd, std::vector<std::string>& names) {
  const std::string path = in_folder(dir_fd, ".");
  // Cleared before the test, so a bad descriptor leaves no old names behind.
  names.clear();
  return path.empty() ? HostResult{-1, EBADF} : list_dir(path, names);
}

HostResult MemoryHostFs::sync_dir_at(int dir_fd) {
  return in_folder(dir_fd, ".").empty() ? HostResult{-1, EBADF} : HostResult{};
}

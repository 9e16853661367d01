#include "platform/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One name still to walk; `checked`: what it names must be owned by `owner`, the owner of
// another user's link that named it.
struct Step {
  std::string name;
  bool checked = false;
  unsigned owner = 0;
};

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

std::string parent_of(const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::vector<std::string> link_parts(const std::string& target) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    if (end > start) parts.push_back(target.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string HeldName::path() const {
  return joined(folder_, name_);
}

bool HeldName::same_as(const HostStat& now) const {
  return exists_ && now.is_regular && now.dev == found_.dev && now.ino == found_.ino;
}

void HeldName::release() {
  if (folder_fd_ >= 0) fs_->close(folder_fd_);
  folder_fd_ = -1;
  exists_ = false;
}

class PathWalk {
 public:
  PathWalk(HostFs& fs, HeldName& held, int open_flags)
      : fs_(fs), held_(held), open_flags_(open_flags), me_(::geteuid()) {}

  WalkEnd run(const std::string& start, const std::vector<std::string>& names) {
    held_.release();
    held_.fs_ = &fs_;
    const HostResult opened = fs_.open(start, kFolderFlags, 0);
    if (!opened.ok()) return {opened.error, HostOp::Open};
    move_to(static_cast<int>(opened.value), start);
    for (auto it = names.rbegin(); it != names.rend(); ++it) todo_.push_back({*it});
    if (todo_.empty()) return {EISDIR, HostOp::Open};
    while (!todo_.empty()) {
      const Step step = std::move(todo_.back());
      todo_.pop_back();
      const WalkEnd end = take(step);
      if (!end.ok() || end.file_fd >= 0 || done_) return end;
    }
    return {};
  }

 private:
  WalkEnd take(const Step& step) {
    const bool last = todo_.empty();
    if (step.name == "." || step.name == "..") {
      if (last) return {EISDIR, HostOp::Open};
      return step.name == "." ? owned_folder(step) : enter(step);
    }
    HostStat st;
    if (const HostResult looked = fs_.stat_at(held_.folder_fd_, step.name, st); !looked.ok()) {
      if (step.checked && looked.error == ENOENT) {
        return refused(WalkRefusal::ForeignLink);  // nobody owns nothing
      }
      if (looked.error != ENOENT || !last) return {looked.error, HostOp::Stat};
      return found(step.name, nullptr);
    }
    if (step.checked && st.uid != step.owner) return refused(WalkRefusal::ForeignLink);
    if (st.is_symlink) return follow(step, st, last);
    if (!last) {
      if (!st.is_dir) return {ENOTDIR, HostOp::Open};
      return enter(step);
    }
    if (st.is_dir) return {EISDIR, HostOp::Open};
    if (!st.is_regular) return refused(WalkRefusal::NotRegular);
    return open_flags_ < 0 ? found(step.name, &st) : open_file(step);
  }

  // The link's names take its place; the last of them must be its owner's unless the link
  // is the user's own.
  WalkEnd follow(const Step& step, const HostStat& link, bool last) {
    if (++hops_ > kMaxLinkHops) return {ELOOP, HostOp::Stat};
    std::string target;
    if (const HostResult read = fs_.read_link_at(held_.folder_fd_, step.name, target); !read.ok()) {
      // EINVAL: no link any more; ENOENT: gone.
      return again_or(step, HostOp::ReadLink, read.error,
                      read.error == EINVAL || read.error == ENOENT);
    }
    if (target.empty()) return {ENOENT, HostOp::Stat};
    if (target.front() == '/') {
      const HostResult root = fs_.open("/", kFolderFlags, 0);
      if (!root.ok()) return {root.error, HostOp::Open};
      move_to(static_cast<int>(root.value), "/");
    }
    const std::vector<std::string> parts = link_parts(target);
    const Step named{{}, link.uid != me_, link.uid};
    if (parts.empty()) {  // the root itself
      if (last) return {EISDIR, HostOp::Open};
      return owned_folder(named);
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      todo_.push_back({*it, it == parts.rbegin() && named.checked, named.owner});
    }
    return {};
  }

  // A folder on the way; one that became a link since it was looked at is looked at again.
  WalkEnd enter(const Step& step) {
    const HostResult sub = fs_.open_at(held_.folder_fd_, step.name, kFolderFlags, 0);
    if (!sub.ok()) return open_again_or(step, sub.error);
    const std::string path =
        step.name == ".." ? parent_of(held_.folder_) : joined(held_.folder_, step.name);
    move_to(static_cast<int>(sub.value), path);
    return owned_folder(step);
  }

  WalkEnd owned_folder(const Step& step) {
    if (!step.checked) return {};
    HostStat st;
    if (const HostResult looked = fs_.fstat(held_.folder_fd_, st); !looked.ok()) {
      return {looked.error, HostOp::Stat};
    }
    return st.uid == step.owner ? WalkEnd{} : refused(WalkRefusal::ForeignLink);
  }

  // The file, opened without following a link and looked at through its descriptor: what
  // was swapped in after the look is looked at again.
  WalkEnd open_file(const Step& step) {
    const int flags = open_flags_ | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const HostResult opened = fs_.open_at(held_.folder_fd_, step.name, flags, 0);
    if (!opened.ok()) return open_again_or(step, opened.error);
    const int fd = static_cast<int>(opened.value);
    HostStat st;
    const HostResult looked = fs_.fstat(fd, st);
    if (looked.ok() && st.is_regular) {
      found(step.name, &st);
      return {0, HostOp::Open, WalkRefusal::None, fd};
    }
    fs_.close(fd);
    if (!looked.ok()) return {looked.error, HostOp::Stat};
    return st.is_dir ? WalkEnd{EISDIR, HostOp::Open} : refused(WalkRefusal::NotRegular);
  }

  // A name that `changed` since it was looked at is looked at again, as often as links
  // may be followed; any other failure ends the walk.
  WalkEnd again_or(const Step& step, HostOp op, int error, bool changed) {
    if (!changed || ++hops_ > kMaxLinkHops) return {error, op};
    todo_.push_back(step);
    return {};
  }

  // ELOOP from O_NOFOLLOW: a link now, where the look found none; ENOENT: gone meanwhile.
  WalkEnd open_again_or(const Step& step, int error) {
    return again_or(step, HostOp::Open, error, error == ELOOP || error == ENOENT);
  }

  WalkEnd found(const std::string& name, const HostStat* st) {
    held_.name_ = name;
    held_.exists_ = st != nullptr;
    if (st != nullptr) held_.found_ = *st;
    done_ = true;
    return {};
  }

  static WalkEnd refused(WalkRefusal why) { return {EACCES, HostOp::Open, why}; }

  void move_to(int fd, const std::string& path) {
    if (held_.folder_fd_ >= 0) fs_.close(held_.folder_fd_);
    held_.folder_fd_ = fd;
    held_.folder_ = path;
  }

  HostFs& fs_;
  HeldName& held_;
  const int open_flags_;
  const unsigned me_;
  std::vector<Step> todo_;
  int hops_ = 0;
  bool done_ = false;
};

WalkEnd walk_to_file(HostFs& fs, const std::string& start, const std::vector<std::string>& names,
                     int open_flags, HeldName& held) {
  WalkEnd end = PathWalk(fs, held, open_flags).run(start, names);
  if (!end.ok()) held.release();
  return end;
}

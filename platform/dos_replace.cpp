// Replacing a file's whole content so that it is at every moment the old content or the
// new, with any number of saves at once and any of them killed at any moment.
//
// A save takes an exclusive flock on the file's folder (opened read-only, so it works in a
// folder nobody may write and creates nothing), then, holding it: removes the temporaries
// of killed saves, creates its own temporary (O_EXCL, a name no other save uses), writes
// and syncs it, renames it over the file and syncs the folder. A reader sees the old inode
// or the new one, both whole; a killed save leaves only its temporary, and its lock dies
// with it. Where no temporary can be created, the content is written over the file's start
// under the same lock: one small write at offset 0 is done whole or not at all.

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "platform/dos.h"

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP
// How long a save waits for another one to finish, before it says it is busy: a save
// itself takes milliseconds, so a lock held longer is not another save's.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockRetry{5};
constexpr std::string_view kTempTag = ".save-";
constexpr std::string_view kTempAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTempUniqueChars = 6;
constexpr int kTempAttempts = 100;  // names already taken before the save gives up

std::string dir_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

std::string in_folder(const std::string& folder, std::string_view name) {
  std::string path = folder == "/" ? folder : folder + "/";
  return path.append(name);
}

std::string temporary_name(std::string_view file_name, std::random_device& entropy) {
  std::string name = std::string(".").append(file_name).append(kTempTag);
  std::uniform_int_distribution<std::size_t> pick(0, kTempAlphabet.size() - 1);
  for (std::size_t i = 0; i < kTempUniqueChars; ++i) name += kTempAlphabet[pick(entropy)];
  return name;
}

// The reason a save gives follows the DOS code of the error, by the one table; within a
// code, a full disk and a fault are told apart by the error itself.
ReplaceFailure failure_for(int err) {
  if (err == ENOSPC || err == EDQUOT) return ReplaceFailure::DiskFull;
  switch (dos_code_of_error(err)) {
    case kDosTooManyFiles:
      return ReplaceFailure::TooManyFiles;
    // A save creates its file, so what is not found is a folder on the way (or a drive):
    // the save cannot be written there, as in a folder it may not write.
    case kDosFileNotFound:
    case kDosPathNotFound:
    case kDosAccessDenied:
      return ReplaceFailure::AccessDenied;
    default:
      return ReplaceFailure::DiskError;
  }
}

// The folder's descriptor, closed (and so unlocked) on every way out.
class HeldFolder {
 public:
  HeldFolder(HostFs& fs, int fd) : fs_(fs), fd_(fd) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { fs_.close(fd_); }

 private:
  HostFs& fs_;
  int fd_;
};

}  // namespace

bool Dos::is_replace_temporary(std::string_view name, std::string_view file_name) {
  const std::size_t prefix = 1 + file_name.size() + kTempTag.size();
  if (name.size() != prefix + kTempUniqueChars || name.front() != '.') return false;
  if (name.substr(1, file_name.size()) != file_name) return false;
  if (name.substr(1 + file_name.size(), kTempTag.size()) != kTempTag) return false;
  return name.substr(prefix).find_first_not_of(kTempAlphabet) == std::string_view::npos;
}

ReplaceOutcome Dos::replace_failed(HostOp op, int err, const std::string& host_path) {
  fail_at(op, err, host_path);
  return {result_, failure_for(err)};
}

ReplaceOutcome Dos::replace_file(std::string_view dos_name, const void* data, std::size_t size) {
  std::string target;
  if (int err = resolve(dos_name, target); err != 0) {
    return replace_failed(HostOp::ListDir, err, target);
  }
  if (target.empty()) return replace_failed(HostOp::Open, ENOENT, target);  // no such drive
  HostStat st;
  HostResult found = follow_links(target, st);
  if (!found.ok() && found.error != ENOENT) {
    return replace_failed(HostOp::Stat, found.error, target);
  }
  return replace_in_folder(target, data, size);
}

ReplaceOutcome Dos::replace_in_folder(const std::string& target, const void* data,
                                      std::size_t size) {
  const std::string folder = dir_of(target);
  HostResult opened = fs_->open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (!opened.ok()) return replace_failed(HostOp::Open, opened.error, target);
  HeldFolder held(*fs_, static_cast<int>(opened.value));
  const FolderLock lock = lock_folder(static_cast<int>(opened.value));
  if (lock == FolderLock::Busy) {
    fail(HostOp::Lock, EWOULDBLOCK);
    return {result_, ReplaceFailure::Busy};
  }
  // Without the lock (a file system that has none) a temporary may be a running save's.
  if (lock == FolderLock::Held) remove_stale_temporaries(folder, name_of(target), size);
  return replace_checked(target, data, size);
}

// Looked at again with the folder held: another save may have replaced it meanwhile.
ReplaceOutcome Dos::replace_checked(const std::string& target, const void* data, std::size_t size) {
  HostStat st;
  HostResult found = fs_->stat(target, st, false);
  const bool exists = found.ok();
  if (!exists && found.error != ENOENT) return replace_failed(HostOp::Stat, found.error, target);
  if (exists && !st.is_regular) return replace_failed(HostOp::Open, EISDIR, target);
  if (exists && (st.mode & kAnyWriteBit) == 0) {
    fail(HostOp::Open, EACCES);
    return {result_, ReplaceFailure::ReadOnly};
  }
  return replace_locked(target, exists ? &st : nullptr, data, size);
}

// The file a symbolic link names is the one replaced, in its own directory.
HostResult Dos::follow_links(std::string& path, HostStat& st) {
  HostResult found = fs_->stat(path, st, false);
  for (int hops = 0; found.ok() && st.is_symlink; ++hops) {
    if (hops == kMaxLinkHops) return {-1, ELOOP};
    std::string link;
    if (HostResult r = fs_->read_link(path, link); !r.ok()) return r;
    path = !link.empty() && link.front() == '/' ? link : dir_of(path).append("/").append(link);
    found = fs_->stat(path, st, false);
  }
  return found;
}

// Any error but "held by another" means the file system cannot lock: the save goes on
// without, as it did before there were locks.
Dos::FolderLock Dos::lock_folder(int folder_fd) {
  const auto give_up_at = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    HostResult locked = fs_->flock(folder_fd, LOCK_EX | LOCK_NB);
    if (locked.ok()) return FolderLock::Held;
    if (locked.error != EWOULDBLOCK) return FolderLock::Unsupported;
    if (std::chrono::steady_clock::now() >= give_up_at) return FolderLock::Busy;
    std::this_thread::sleep_for(kLockRetry);
  }
}

// Only a regular file of our name pattern, no larger than the record a save writes, is
// taken for a temporary of ours; a failure to remove one does not stop the save.
void Dos::remove_stale_temporaries(const std::string& folder, std::string_view file_name,
                                   std::size_t size) {
  std::vector<std::string> names;
  if (!fs_->list_dir(folder, names).ok()) return;
  for (const std::string& name : names) {
    if (!is_replace_temporary(name, file_name)) continue;
    const std::string path = in_folder(folder, name);
    HostStat st;
    if (!fs_->stat(path, st, false).ok() || !st.is_regular) continue;
    if (static_cast<std::uint64_t>(st.size) <= size) fs_->unlink(path);
  }
}

HostResult Dos::create_temporary(const std::string& target, std::string& temp) {
  std::random_device entropy;
  HostResult opened{-1, EEXIST};
  for (int i = 0; i < kTempAttempts && opened.error == EEXIST; ++i) {
    temp = in_folder(dir_of(target), temporary_name(name_of(target), entropy));
    opened = fs_->open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  }
  return opened;
}

ReplaceOutcome Dos::replace_locked(const std::string& target, const HostStat* old, const void* data,
                                   std::size_t size) {
  std::string temp;
  HostResult opened = create_temporary(target, temp);
  if (!opened.ok()) {
    bool no_temp_here = opened.error == EACCES || opened.error == EROFS;
    if (old != nullptr && no_temp_here) return write_in_place(target, data, size);
    return replace_failed(HostOp::Open, opened.error, temp);
  }
  int fd = static_cast<int>(opened.value);
  HostFailure failed = old != nullptr ? copy_owner_and_mode(fd, *old) : HostFailure{};
  if (failed.err != 0) {
    fs_->close(fd);
  } else {
    failed = write_sync_close(fd, data, size);
  }
  if (failed.err == 0) {
    HostResult renamed = fs_->rename(temp, target);
    if (!renamed.ok()) failed = {HostOp::Rename, renamed.error};
  }
  if (failed.err != 0) {
    fs_->unlink(temp);  // ours: created by this save, under the lock
    return replace_failed(failed.op, failed.err, temp);
  }
  // The record is in place now but not known to last until the folder is synced.
  const std::string folder = dir_of(target);
  HostResult dir_synced = fs_->sync_dir(folder);
  if (!dir_synced.ok()) return replace_failed(HostOp::SyncDir, dir_synced.error, folder);
  return {};
}

// Owner and group only where we may; the mode after them, as a chown clears set-id bits.
Dos::HostFailure Dos::copy_owner_and_mode(int fd, const HostStat& old) {
  HostResult owned = fs_->fchown(fd, old.uid, old.gid);
  if (!owned.ok() && owned.error != EPERM) return {HostOp::Chown, owned.error};
  HostResult moded = fs_->fchmod(fd, old.mode);
  if (!moded.ok()) return {HostOp::Chmod, moded.error};
  return {};
}

Dos::HostFailure Dos::write_sync_close(int fd, const void* data, std::size_t size) {
  HostFailure failed;
  HostResult wrote = fs_->write(fd, data, size);
  if (!wrote.ok()) {
    failed = {HostOp::Write, wrote.error};
  } else if (static_cast<std::size_t>(wrote.value) < size) {
    failed = {HostOp::Write, ENOSPC};
  }
  return sync_close(fd, failed);
}

Dos::HostFailure Dos::sync_close(int fd, HostFailure failed) {
  if (failed.err == 0) {
    if (HostResult synced = fs_->fsync(fd); !synced.ok()) failed = {HostOp::Fsync, synced.error};
  }
  HostResult closed = fs_->close(fd);
  if (failed.err == 0 && !closed.ok()) failed = {HostOp::Close, closed.error};
  return failed;
}

// Never truncated first: a kill at any moment leaves the old start or the new one. The old
// start is read first (one byte more, to tell whether the file is longer), so a write or
// cut that fails can put it back.
ReplaceOutcome Dos::write_in_place(const std::string& target, const void* data, std::size_t size) {
  RegularOpen opened = open_regular(*fs_, target, O_RDWR, 0, true);
  if (!opened.ok()) return replace_failed(opened.op, opened.error, target);
  std::vector<std::uint8_t> old(size + 1);
  HostFailure failed = read_start(opened.fd, old);
  if (failed.err == 0) failed = overwrite(opened.fd, data, size, old);
  failed = sync_close(opened.fd, failed);
  if (failed.err != 0) return replace_failed(failed.op, failed.err, target);
  return {};
}

Dos::HostFailure Dos::read_start(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    HostResult r = fs_->read(fd, bytes.data() + got, bytes.size() - got);
    if (!r.ok()) return {HostOp::Read, r.error};
    if (r.value == 0) break;
    got += static_cast<std::size_t>(r.value);
  }
  bytes.resize(got);
  return {};
}

Dos::HostFailure Dos::overwrite(int fd, const void* data, std::size_t size,
                                const std::vector<std::uint8_t>& old) {
  HostFailure failed;
  HostResult wrote = fs_->pwrite(fd, data, size, 0);
  if (!wrote.ok()) {
    failed = {HostOp::Write, wrote.error};
  } else if (static_cast<std::size_t>(wrote.value) < size) {
    failed = {HostOp::Write, ENOSPC};
  } else if (old.size() > size) {
    HostResult cut = fs_->ftruncate(fd, static_cast<std::int64_t>(size));
    if (!cut.ok()) failed = {HostOp::Truncate, cut.error};
  }
  if (failed.err != 0) put_back(fd, old, size);
  return failed;
}

// As far as the host lets us; the save has failed either way.
void Dos::put_back(int fd, const std::vector<std::uint8_t>& old, std::size_t size) {
  const std::size_t start = std::min(old.size(), size);
  fs_->pwrite(fd, old.data(), start, 0);
  if (old.size() < size) fs_->ftruncate(fd, static_cast<std::int64_t>(old.size()));
}

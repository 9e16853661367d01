// Replacing a file's whole content so that it is at every moment the old content or the
// new, with any number of saves at once and any of them killed at any moment.
//
// A save works in the file's folder as the walk to it left it open (read-only, so it works
// in a folder nobody may write and creates nothing), by names in that folder alone. It
// takes an exclusive flock on the folder, then, holding it: removes the temporaries of
// killed saves, checks that the name still holds the file that was read, creates its own
// temporary (O_EXCL, a name no other save uses), writes and syncs it, renames it over the
// name and syncs the folder. A rename never follows a link: whatever is swapped in after
// the check, only the name is replaced. A reader sees the old inode
// or the new one, both whole; a killed save leaves only its temporary, and its lock dies
// with it. Where no temporary can be created, the content is written over the file's start
// under the same lock: one small write at offset 0 is done whole or not at all.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "platform/dos.h"

namespace {

// How long a save waits for another one to finish, before it says it is busy: a save
// itself takes milliseconds, so a lock held longer is not another save's.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockRetry{5};
constexpr std::string_view kTempTag = ".save-";
constexpr std::string_view kTempAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTempUniqueChars = 6;
constexpr int kTempAttempts = 100;  // names already taken before the save gives up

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

ReplaceFailure failure_for(const WalkEnd& end) {
  switch (end.refusal) {
    case WalkRefusal::ForeignLink:
      return ReplaceFailure::ForeignLink;
    case WalkRefusal::NotRegular:
      return ReplaceFailure::NotRegular;
    case WalkRefusal::None:
      break;
  }
  return failure_for(end.error);
}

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

ReplaceOutcome Dos::replace_file(std::string_view dos_name, HeldName& held, const void* data,
                                 std::size_t size) {
  if (!held.held()) {
    std::string target;
    const WalkEnd end = walk(dos_name, -1, held, target);
    if (!end.ok()) {
      walk_failed(end, target);
      return {result_, failure_for(end)};
    }
    return replace_in_folder(held, data, size);
  }
  // Looked up again, as a save always starts: a file made meanwhile under the name in
  // another case is found, and a new file takes the save's own spelling.
  std::string target;
  if (int err = resolve(dos_name, target); err != 0) {
    return replace_failed(HostOp::ListDir, err, target);
  }
  const std::string spelled = name_of(target);
  if (!held.exists() && same_name(spelled, held.name())) held.spell_absent(spelled);
  return replace_in_folder(held, data, size);
}

ReplaceOutcome Dos::replace_in_folder(const HeldName& held, const void* data, std::size_t size) {
  const FolderLock lock = lock_folder(held.folder_fd());
  if (lock == FolderLock::Busy) {
    fail(HostOp::Lock, EWOULDBLOCK);
    return {result_, ReplaceFailure::Busy};
  }
  // Without the lock (a file system that has none) a temporary may be a running save's.
  if (lock == FolderLock::Held) remove_stale_temporaries(held, size);
  return replace_checked(held, data, size);
}

// Looked at again with the folder held: the name must still hold the file that was read
// (or still nothing). Whatever else came there, even a link, would be replaced only as a
// name, never followed; but it is not what the user saw.
ReplaceOutcome Dos::replace_checked(const HeldName& held, const void* data, std::size_t size) {
  HostStat st;
  HostResult found = fs_->stat_at(held.folder_fd(), held.name(), st);
  const bool exists = found.ok();
  if (!exists && found.error != ENOENT) {
    return replace_failed(HostOp::Stat, found.error, held.path());
  }
  if (exists != held.exists() || (exists && !held.same_as(st))) {
    fail(HostOp::Open, EACCES);
    return {result_, ReplaceFailure::Replaced};
  }
  if (exists && (st.mode & kAnyWriteBit) == 0) {
    fail(HostOp::Open, EACCES);
    return {result_, ReplaceFailure::ReadOnly};
  }
  return replace_locked(held, exists ? &st : nullptr, data, size);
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

// Only a regular file of our name pattern and of this user, no larger than the record a
// save writes, is taken for a temporary of ours; a failure to remove one does not stop the
// save.
void Dos::remove_stale_temporaries(const HeldName& held, std::size_t size) {
  std::vector<std::string> names;
  if (!fs_->list_dir_at(held.folder_fd(), names).ok()) return;
  const unsigned me = ::geteuid();
  for (const std::string& name : names) {
    if (!is_replace_temporary(name, held.name())) continue;
    HostStat st;
    if (!fs_->stat_at(held.folder_fd(), name, st).ok() || !st.is_regular || st.uid != me) continue;
    if (static_cast<std::uint64_t>(st.size) <= size) fs_->unlink_at(held.folder_fd(), name);
  }
}

HostResult Dos::create_temporary(const HeldName& held, std::string& temp) {
  std::random_device entropy;
  HostResult opened{-1, EEXIST};
  for (int i = 0; i < kTempAttempts && opened.error == EEXIST; ++i) {
    temp = temporary_name(held.name(), entropy);
    opened =
        fs_->open_at(held.folder_fd(), temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  }
  return opened;
}

ReplaceOutcome Dos::replace_locked(const HeldName& held, const HostStat* old, const void* data,
                                   std::size_t size) {
  std::string temp;
  HostResult opened = create_temporary(held, temp);
  const std::string temp_path = in_folder(held.folder(), temp);
  if (!opened.ok()) {
    bool no_temp_here = opened.error == EACCES || opened.error == EROFS;
    if (old != nullptr && no_temp_here) return write_in_place(held, *old, data, size);
    return replace_failed(HostOp::Open, opened.error, temp_path);
  }
  int fd = static_cast<int>(opened.value);
  HostFailure failed = old != nullptr ? copy_owner_and_mode(fd, *old) : HostFailure{};
  if (failed.err != 0) {
    fs_->close(fd);
  } else {
    failed = write_sync_close(fd, data, size);
  }
  if (failed.err == 0) {
    HostResult renamed = fs_->rename_at(held.folder_fd(), temp, held.name());
    if (!renamed.ok()) failed = {HostOp::Rename, renamed.error};
  }
  if (failed.err != 0) {
    fs_->unlink_at(held.folder_fd(), temp);  // ours: created by this save, under the lock
    return replace_failed(failed.op, failed.err, temp_path);
  }
  // The record is in place now but not known to last until the folder is synced.
  HostResult dir_synced = fs_->sync_dir_at(held.folder_fd());
  if (!dir_synced.ok()) return replace_failed(HostOp::SyncDir, dir_synced.error, held.folder());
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
ReplaceOutcome Dos::write_in_place(const HeldName& held, const HostStat& old, const void* data,
                                   std::size_t size) {
  const int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const HostResult opened = fs_->open_at(held.folder_fd(), held.name(), flags, 0);
  if (!opened.ok()) return replace_failed(HostOp::Open, opened.error, held.path());
  const int fd = static_cast<int>(opened.value);
  HostStat st;
  HostFailure failed;
  if (HostResult looked = fs_->fstat(fd, st); !looked.ok()) failed = {HostOp::Stat, looked.error};
  if (failed.err == 0 && !(st.dev == old.dev && st.ino == old.ino)) {
    fs_->close(fd);
    fail(HostOp::Open, EACCES);
    return {result_, ReplaceFailure::Replaced};
  }
  std::vector<std::uint8_t> before(size + 1);
  if (failed.err == 0) failed = read_start(fd, before);
  if (failed.err == 0) failed = overwrite(fd, data, size, before);
  failed = sync_close(fd, failed);
  if (failed.err != 0) return replace_failed(failed.op, failed.err, held.path());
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

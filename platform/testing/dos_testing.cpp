#include "platform/testing/dos_testing.h"

#include <fcntl.h>

#include <cerrno>

void DosTesting::rewrite(Dos& dos, DosFile& f, std::uint16_t rec_size) {
  if (f.is_open()) dos.close_fd(f.fd);
  f.rec_size = rec_size;
  f.fd = dos.open_host(f.name, O_RDWR | O_CREAT | O_TRUNC, true, &f.host_path);
}

void DosTesting::write_record(Dos& dos, DosFile& f, const void* src) {
  if (!dos.require_open(f.fd)) return;
  HostResult r = dos.fs_->write(f.fd, src, f.rec_size);
  if (!r.ok()) {
    dos.fail(HostOp::Write, r.error);
  } else if (r.value < f.rec_size) {
    // As DOS has it: fewer bytes stored than asked means the disk is full.
    dos.result_ = kDosWriteError;
    dos.last_errno_ = ENOSPC;
  }
}

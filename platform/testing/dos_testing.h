#pragma once
// What DOS offers that the programs never use, for tests of the DOS layer: creating and
// writing typed files, and a pending result code set by hand.

#include <cstdint>

#include "platform/dos.h"

struct DosTesting {
  // Rewrite: creates or truncates the file, opened read-write.
  static void rewrite(Dos& dos, DosFile& f, std::uint16_t rec_size);
  // Writes one record; a short write is a full disk (101).
  static void write_record(Dos& dos, DosFile& f, const void* src);
  static void set_result(Dos& dos, std::uint16_t code) { dos.result_ = code; }
};

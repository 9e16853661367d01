#pragma once
// The module-level variables both programs share: the options record, where the files
// are, the picture reader and the palette; one object per run, so a run is a function call
// and many runs can share a process. Everything starts as zero bytes: the defined value
// for variables nothing has set. The upper-case names are the DOS program's own, kept on
// purpose so the code can be read beside it.

#include <array>
#include <cstdint>
#include <memory>

#include "palmngr/palette.h"
#include "platform/dos.h"
#include "platform/le_int.h"
#include "platform/pstring.h"

struct Pc;

// The options file is exactly this record, 37 bytes, little-endian.
struct OPT_RECORD_LAYOUT {
  STRING13 OPT_FILE_NAME;
  LeInt16 OPT_PALETTE;
  std::uint8_t OPT_DIRECTION;  // 0 In, 1 Out; any non-zero byte reads as Out
  LeInt32 OPT_ACTIVATE;
  LeInt16 OPT_SPEED;
  STRING13 OPT_PASSWORD;
};
static_assert(sizeof(OPT_RECORD_LAYOUT) == 37, "the options file is one 37-byte record");

// A picture file header, 12 bytes, laid out as in the file.
struct PIC_HDR_REC {
  STRING03 PIC_IDENT;
  LeUint16 PIC_WIDTH;
  LeUint16 PIC_DEPTH;
  LeUint16 PIC_XSTART;
  LeUint16 PIC_YSTART;
};
static_assert(sizeof(PIC_HDR_REC) == 12, "the picture header is 12 bytes");

// The picture file is read in records of this size.
inline constexpr std::uint16_t kPicRecordSize = 256;
using TSECTOR = std::array<std::uint8_t, kPicRecordSize>;

struct SaverState {
  explicit SaverState(Pc& machine) : pc(machine) {}

  Pc& pc;

  // Start-up and options.
  PPALETTE PAL_PTR = nullptr;
  std::unique_ptr<PALETTE> palette_storage;  // owns what PAL_PTR points at
  STRING255 PROGRAM_PATH;
  std::uint32_t S_PTR = 0;  // offset into segment A000h
  OPT_RECORD_LAYOUT OPT_RECORD{};
  DosFile OPT_PARM_FILE;
  // Its folder and the file read (or nothing), as a save must find them again.
  HeldName options_held;
  // The options file exists but could not be read: the password gate stays shut.
  bool options_unreadable = false;
  bool options_missing = false;  // no options file: the record stays as it was
  int options_unreadable_errno = 0;
  WalkRefusal options_refusal = WalkRefusal::None;  // what the load refused, if it did
  std::int16_t OPT_DELAY = 0;

  // Picture reader and decoder.
  DosFile PIC_FILE;
  PIC_HDR_REC PIC_HDR{};
  std::array<TSECTOR, 2> SECTOR{};
  std::int16_t SLOC = 0;
  bool FIRST_TIME = false;
  std::uint16_t FILE_RESULT = 0;
};

#pragma once
// The picture file reader (two 256-byte records, one read ahead) and the row decoder.

#include <cstdint>
#include <functional>

struct SaverState;

// A damaged header may ask for 65,535 rows of 65,535 columns. No picture within the
// screen writes more than a few times 64,000 pixels; 64 windows' worth of pixel writes
// ends any decode within milliseconds.
inline constexpr std::uint32_t kMaxPixelWrites = 64 * 0x10000;

void READ_PIC_FILE(SaverState& s, void* P, std::int16_t LEN);
void EXPAND_PIC(SaverState& s);

// Opens OPT_FILE_NAME in the program's directory, read-only, for a fresh read: FILE_RESULT
// is the open's code. Without a file SECTOR is zeroed, which decodes as an empty picture.
void open_picture(SaverState& s);
// Closes the picture file if it is open; no code stays pending.
void close_picture(SaverState& s);
// The preview's load: open, decode (EXPAND_PIC, or a test's own decoder), close; returns
// the open's code.
using PictureDecode = std::function<void(SaverState&)>;
std::uint16_t load_picture(SaverState& s, const PictureDecode& decode = EXPAND_PIC);

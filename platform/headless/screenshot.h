#pragma once
// --screenshot: what the machine shows, as a PNG. Mode 13h: 320x200 with 8-bit colour
// indices (the window's bytes 0-63,999) and the DAC as PLTE. Text mode: 720x400 RGB.

#include <string>

struct Pc;

// False, with `error` saying why, when the file cannot be written.
bool write_screenshot(const Pc& pc, const std::string& path, std::string& error);

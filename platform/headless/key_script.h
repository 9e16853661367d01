#pragma once
// The --keys script: keys to type at virtual times, for the headless frontend.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

struct ScriptedKey {
  std::uint64_t at_ms = 0;
  Key key;
};

struct KeyScript {
  std::vector<ScriptedKey> keys;
  std::uint64_t end_ms = 0;  // the script's last time
};

struct ScriptError {
  std::size_t position = 0;  // 0-based byte offset in the script
  std::string message;
};

// The --keys syntax: printable ASCII, \r \e \b \t \\ \xHH \sHH \k, and \wN; to move on N ms.
// Throws ScriptError.
KeyScript parse_key_script(std::string_view script);

#pragma once
// The control characters tests type and terminals send, named once: as bytes, and Esc
// also as text to build sequences with.

#include <string>

inline constexpr char kEsc = '\x1b';
inline constexpr char kEnter = '\r';
inline constexpr char kBackspace = '\b';
inline constexpr char kTab = '\t';
inline constexpr char kCtrlC = '\x03';

inline const std::string kEscText(1, kEsc);

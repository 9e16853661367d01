#pragma once
// The saver as built, for the tests that run it.

#include <string>

inline const std::string kSaver = QUIVEOPT_BINARY_DIR "/quivelon/quivelon";

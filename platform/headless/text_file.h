#pragma once
// Writing the headless outputs to the host.

#include <string>
#include <string_view>

// False, with `error` saying why, when the file cannot be written.
bool write_text_file(const std::string& path, std::string_view content, std::string& error);

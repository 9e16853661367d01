/*
 * Writes a whole string to a host file, replacing what was there.
 */
#include "platform/headless/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/safe_text.h"

bool write_text_file(const std::string& path, std::string_view content, std::string& error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a late write error shows in the stream state tested next.
  if (file) file.close();
  if (file) return true;
  error = "cannot write " + safe_text(path) + ": " + std::strerror(errno);
  return false;
}

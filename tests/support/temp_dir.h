#pragma once
// A fresh directory per test, removed with everything in it afterwards.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path file(std::string_view name) const { return path_ / name; }
  void write(std::string_view name, std::string_view bytes) const;
  void write(std::string_view name, const std::vector<unsigned char>& bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // The names in the directory, or in a folder of it, sorted.
  std::vector<std::string> names(std::string_view folder = {}) const;

 private:
  std::filesystem::path path_;
};

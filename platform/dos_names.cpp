// Drive C: and DOS names on the host: FEXPAND, bare names and the case-insensitive walk
// from a DOS path to a host path.

#include <algorithm>
#include <cerrno>

#include "platform/dos.h"

namespace {

constexpr std::size_t kMaxDosPath = 255;
constexpr std::string_view kNotInDosNames = "\\:*?\"<>|";

// ASCII letters only, whatever locale a frontend has set.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return upper(c); });
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

bool writable_as_dos_name(std::string_view component) {
  return std::all_of(component.begin(), component.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b <= 0x7E && kNotInDosNames.find(c) == std::string_view::npos;
  });
}

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find(sep, start), text.size());
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "." stays where it is, ".." goes up and stops at the root, as DOS resolves them.
void append_resolved(std::vector<std::string>& parts, const std::vector<std::string>& more) {
  for (const std::string& part : more) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
  }
}

std::string join_host(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

std::string dos_text(char drive, const std::vector<std::string>& parts) {
  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += upper(parts[i]);
  }
  return out;
}

// Of the host names that match without regard to case, the all-upper-case one, else the
// byte-wise smallest: the choice never depends on the case asked for.
const std::string* best_match(const std::vector<std::string>& names, std::string_view wanted) {
  const std::string* best = nullptr;
  for (const std::string& name : names) {
    if (!same_name(name, wanted)) continue;
    if (name == upper(name)) return &name;
    if (best == nullptr || name < *best) best = &name;
  }
  return best;
}

}  // namespace

void Dos::set_current_directory(const std::string& host_cwd, std::string_view program_name) {
  std::vector<std::string> parts;
  append_resolved(parts, split(host_cwd, '/'));
  std::string host = "/";
  for (const std::string& part : parts) host = join_host(host, part);
  cwd_host_ = std::move(host);

  bool writable = std::all_of(parts.begin(), parts.end(), writable_as_dos_name);
  std::string expanded = dos_text('C', parts);
  std::size_t program_length = expanded.size() + (parts.empty() ? 0 : 1) + program_name.size();
  const bool nameable = writable && program_length <= kMaxDosPath;
  // Otherwise C:\ stands for the current directory itself, so every name still reaches it.
  drive_root_ = nameable ? std::string(1, '/') : cwd_host_;
  cwd_parts_.clear();
  if (nameable) {
    for (const std::string& part : parts) cwd_parts_.push_back(upper(part));
  }
}

Dos::DosPath Dos::split_dos_path(std::string_view name) const {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  DosPath path;
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':' && upper(rest[0]) >= 'A' && upper(rest[0]) <= 'Z') {
    path.drive = upper(rest[0]);
    rest.remove_prefix(2);
  }
  bool absolute = !rest.empty() && rest.front() == '\\';
  // Only drive C: has a current directory below its root.
  if (!absolute && path.drive == 'C') path.parts = cwd_parts_;
  append_resolved(path.parts, split(rest, '\\'));
  return path;
}

std::string Dos::FEXPAND(std::string_view name) const {
  DosPath path = split_dos_path(name);
  return dos_text(path.drive, path.parts);
}

bool Dos::is_bare_name(std::string_view name) {
  if (name.empty() || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || c == '\\' || c == '/' || c == ':';
  });
}

bool Dos::is_dos_cwd_prefix(const std::vector<std::string>& parts) const {
  if (parts.size() < cwd_parts_.size()) return false;
  return std::equal(cwd_parts_.begin(), cwd_parts_.end(), parts.begin(), same_name);
}

std::string Dos::host_path(std::string_view dos_name) const {
  std::string host;
  resolve(dos_name, host);
  return host;
}

int Dos::resolve(std::string_view dos_name, std::string& host) const {
  host.clear();
  DosPath path = split_dos_path(dos_name);
  if (path.drive != 'C') return 0;  // no other drive exists: path not found
  // The current directory maps onto the host's exactly; only what lies below is matched.
  bool in_cwd = is_dos_cwd_prefix(path.parts);
  host = in_cwd ? cwd_host_ : drive_root_;
  bool matching = true;
  std::vector<std::string> names;
  for (std::size_t i = in_cwd ? cwd_parts_.size() : 0; i < path.parts.size(); ++i) {
    const std::string& part = path.parts[i];
    const std::string* match = nullptr;
    if (matching) {
      HostResult listed = fs_->list_dir(host, names);
      // A directory that is not there leaves the open to fail; one that cannot be read
      // must not pass for an absent file, or a stored password would be skipped.
      if (!listed.ok() && listed.error != ENOENT && listed.error != ENOTDIR) return listed.error;
      if (listed.ok()) match = best_match(names, part);
    }
    matching = match != nullptr;
    host = join_host(host, matching ? *match : part);
  }
  return 0;
}

bool Dos::same_name(std::string_view a, std::string_view b) {
  return ::same_name(a, b);
}

WalkEnd Dos::walk(std::string_view dos_name, int open_flags, HeldName& held, std::string& host) {
  if (int err = resolve(dos_name, host); err != 0) return {err, HostOp::ListDir};
  if (host.empty()) return {ENOENT, HostOp::Open};  // no such drive
  // The current directory is the data folder, taken as the user gave it; below it, and
  // anywhere else from the root, every name is walked.
  const std::string below = cwd_host_ == "/" ? cwd_host_ : cwd_host_ + "/";
  const bool in_cwd = host.compare(0, below.size(), below) == 0;
  const std::string start = in_cwd ? cwd_host_ : "/";
  const std::vector<std::string> names =
      split(std::string_view(host).substr(in_cwd ? below.size() : 0), '/');
  return walk_to_file(*fs_, start, names, open_flags, held);
}

// Any options file, then a whole headless run of the program with keys from the same
// input: the run ends as a run may (exited with 0 or 255, or 1 when a directory stands in
// the options file's place; waiting for a key, or settled),
// the menu appears exactly when the entry before the first Enter encodes to the stored
// password, and the options file is afterwards its old bytes or one whole 37-byte record.
//
// Input: a flags byte (bit 0: there is an options file, bit 1: it has a lower-case name,
// bit 2: it is read-only, bit 3: a directory stands in its place, which keeps the gate
// shut), its length, its bytes, then the keys: each byte a character,
// except FD Ctrl-Break, FE n: the keys after it come n * 10 ms later, FF s: a key without a
// character and with scan code s. Keys come 1 ms apart, so the program waits for each one
// and the menu is seen at its first wait.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/headless/headless_frontend.h"
#include "platform/memory_host_fs.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/testing/forwarding_frontend.h"
#include "quiveopt/password.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "tests/support/keys.h"

namespace {

constexpr char kDir[] = "/SAVER";
constexpr std::uint8_t kCtrlBreak = 0xFD;
constexpr std::uint8_t kWait = 0xFE;
constexpr std::uint8_t kExtended = 0xFF;
constexpr std::uint64_t kMsPerWaitUnit = 10;
constexpr std::uint64_t kSettleMs = 300;
constexpr std::string_view kBanner = "QUIVELON-V 2.1";

constexpr std::string_view kHelp =
    "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n"
    "Palette\rsix\nseven\r\n\r\n\x1A after the end";
// The worked example of the format: two rows of eight columns.
constexpr std::string_view kPicture{
    "\x03QV1\x08\x00\x03\x00\x00\x00\x01\x00\x02\x05\x03\x20\x03\x21\x02\x04\x01\x30\x01\x31", 24};

std::string path_of(std::string_view name) {
  return std::string(kDir) + "/" + std::string(name);
}

// Sees the menu's banner at the first key wait of the menu, whatever the run does later.
class GateWatch final : public ForwardingFrontend {
 public:
  explicit GateWatch(HeadlessFrontend& inner) : ForwardingFrontend(inner) {}
  bool menu_seen() const { return menu_seen_; }

  void wait_for_key(Pc& pc) override {
    look(pc);
    ForwardingFrontend::wait_for_key(pc);
  }
  void delay(Pc& pc, std::uint32_t ms) override {
    look(pc);
    ForwardingFrontend::delay(pc, ms);
  }

 private:
  void look(const Pc& pc) {
    if (menu_seen_ || pc.mode != kModeText) return;
    bool shown = true;
    for (std::size_t i = 0; i < kBanner.size(); ++i) {
      shown = shown && static_cast<char>(pc.text.at(1, 1 + static_cast<int>(i)).ch) == kBanner[i];
    }
    menu_seen_ = shown;
  }

  bool menu_seen_ = false;
};

KeyScript keys_from(std::span<const std::uint8_t> bytes) {
  KeyScript script;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    const bool has_operand = (b == kWait || b == kExtended) && i + 1 < bytes.size();
    if (b == kWait && has_operand) {
      at += bytes[++i] * kMsPerWaitUnit;
      continue;
    }
    const Key key = b == kCtrlBreak                 ? Key::brk()
                    : b == kExtended && has_operand ? Key::extended(bytes[++i])
                                                    : Key::character(b);
    script.keys.push_back({at++, key});
  }
  script.end_ms = at;
  return script;
}

// What PASS_PASSWORD reads before the first Enter, as READKEY hands the keys out; nothing
// when Ctrl-Break or the end of the keys comes first.
std::optional<STRING13> entry_before_enter(const KeyScript& script) {
  STRING13 entry;
  for (const ScriptedKey& k : script.keys) {
    if (k.key.ctrl_break) return std::nullopt;
    std::vector<std::uint8_t> chars{k.key.ch};
    if (k.key.ch == 0) chars.push_back(k.key.scan);
    for (std::uint8_t c : chars) {
      if (c == kEnter) return entry;
      entry.append(c);
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.byte();
  const bool blocked = (flags & 8) != 0;
  const bool has_file = (flags & 1) != 0 && !blocked;
  const std::string name = path_of((flags & 2) != 0 ? "quivelon.opt" : "QUIVELON.OPT");
  const std::string old_bytes(as_text(in.take(in.byte())));
  const KeyScript script = keys_from(in.rest());

  MemoryHostFs files;
  files.make_dir(kDir);
  files.put(path_of("QUIVELON.HLP"), kHelp);
  files.put(path_of("QUIV0001.PIC"), kPicture);
  if (has_file) files.put(name, old_bytes, (flags & 4) != 0 ? 0444 : 0644);
  if (blocked) files.make_dir(name);

  auto pc = std::make_unique<Pc>();
  pc->dos.set_host_fs(files);
  pc->dos.set_current_directory(kDir, kProgramName);
  HeadlessFrontend headless(script, kSettleMs);
  GateWatch watch(headless);
  pc->frontend = &watch;
  const RunOutcome outcome = run_machine(*pc, QUIVEOPT);

  if (outcome.state == RunState::Exited) {
    const int code = outcome.exit_code.value_or(-1);
    fuzz_expect(code == 0 || code == 255 || (blocked && code == 1), "an exit code of its own");
  }
  OPT_RECORD_LAYOUT loaded{};
  if (has_file) {
    std::memcpy(&loaded, old_bytes.data(), std::min(old_bytes.size(), sizeof loaded));
  }
  const std::optional<STRING13> entry = entry_before_enter(script);
  const bool matches = !blocked && entry && ENCODE_PASSWORD(*entry) == loaded.OPT_PASSWORD;
  fuzz_expect(!watch.menu_seen() || matches, "the menu opened for a wrong password");
  fuzz_expect(watch.menu_seen() || !matches, "the right password did not open the menu");

  fuzz_expect(files.open_descriptors() == 0, "a file stayed open");
  if (blocked) {
    fuzz_expect(files.files().size() == 2u && files.exists(name), "the save replaced a directory");
    return 0;
  }
  const std::string options = has_file ? name : path_of("QUIVELON.OPT");
  const std::string after = files.content(options);
  const bool whole_record = after.size() == sizeof(OPT_RECORD_LAYOUT);
  fuzz_expect(has_file ? files.exists(options) && (after == old_bytes || whole_record)
                       : !files.exists(options) || whole_record,
              "the options file is neither its old bytes nor a whole record");
  fuzz_expect(files.files().size() == 2u + (files.exists(options) ? 1 : 0),
              "a file was left beside the options");
  const auto base_name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  const std::vector<std::string> left = files.files();
  fuzz_expect(std::none_of(left.begin(), left.end(),
                           [&](const std::string& f) {
                             return Dos::is_replace_temporary(base_name(f), base_name(options));
                           }),
              "the temporary file was left");
  return 0;
}

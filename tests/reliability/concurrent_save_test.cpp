// Instances of the real program saving in one folder at once, some killed with SIGKILL at
// random moments, while a reader reads the options file as fast as it can. Every read finds
// the file absent (only before the first save into a folder that had none), the old record,
// or a whole record that one of the instances wrote and that was not reported unsaved; a
// wrong password never opens the menu; each instance's report is true against the file.
// QUIVEOPT_CONCURRENT_ROUNDS sets how many rounds run (the README's longer figures).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quiveopt/password.h"
#include "quiveopt/program_state.h"
#include "tests/reliability/program_process.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temporaries.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int kSavers = 6;
constexpr int kIntruders = 2;
constexpr int kDefaultRounds = 40;
constexpr char kRoundsVariable[] = "QUIVEOPT_CONCURRENT_ROUNDS";
constexpr int kAbsentEvery = 4;  // every fourth round starts without an options file
// Each saver saves its record this often, so saves overlap and kills land in them; once
// where the folder is held throughout, as each such save waits its full time.
constexpr int kSavesEach = 20;
constexpr std::string_view kPassword = "abc";
constexpr std::string_view kReplaced = "the options file was replaced";
constexpr std::string_view kSettleMs = "1";
constexpr auto kBriefHold = std::chrono::milliseconds(500);  // well within a save's wait

int rounds() {
  const char* text = std::getenv(kRoundsVariable);
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : kDefaultRounds;
}

OPT_RECORD_LAYOUT old_record() {
  return options_record({.picture = '4', .palette = 6, .speed = 3, .password = kPassword});
}

// What instance `i` saves over `base`: values no other instance of the round saves.
OPT_RECORD_LAYOUT saved_by(OPT_RECORD_LAYOUT base, int i) {
  base.OPT_ACTIVATE = 1000 + i;
  base.OPT_PALETTE = static_cast<std::int16_t>(1 + i % 7);
  return base;
}

std::string saver_keys(bool password, int i, int saves) {
  const OPT_RECORD_LAYOUT values = saved_by({}, i);
  std::string keys = std::string(password ? kPassword : "") + "\\r5\\r" +
                     std::to_string(std::int32_t{values.OPT_ACTIVATE}) + "\\r2\\r" +
                     std::to_string(std::int16_t{values.OPT_PALETTE}) + "\\r";
  for (int k = 0; k < saves; ++k) keys += "8\\r";
  return keys;
}

std::string intruder_keys(int i) {
  return i % 2 == 0 ? "\\r2\\r1\\r8\\r" : "abd\\r2\\r1\\r8\\r";
}

// Reads the options file over and over on its own thread, and sorts what each read found.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  void start() {
    stop_ = false;
    present_seen_ = false;
    contents_.clear();
    reads = 0;
    bad = 0;
    thread_ = std::thread([this] { loop(); });
  }
  void stop() {
    stop_ = true;
    thread_.join();
  }
  const std::set<std::string>& contents() const { return contents_; }
  long reads = 0;
  long bad = 0;  // short, long, or absent after a file was there

 private:
  void loop() {
    while (!stop_) {
      ++reads;
      const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT || present_seen_) ++bad;
        continue;
      }
      present_seen_ = true;
      char buffer[2 * sizeof(OPT_RECORD_LAYOUT)];
      std::size_t got = 0;
      for (ssize_t n;
           got < sizeof buffer && (n = ::read(fd, buffer + got, sizeof buffer - got)) > 0;) {
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      if (got != sizeof(OPT_RECORD_LAYOUT)) {
        ++bad;
        continue;
      }
      contents_.emplace(buffer, got);
    }
  }

  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool present_seen_ = false;
  std::set<std::string> contents_;
};

// Another holder of the folder's lock, as a save that takes long would be.
class FolderHold {
 public:
  explicit FolderHold(const TempDir& dir)
      : fd_(::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~FolderHold() { ::close(fd_); }
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;

 private:
  int fd_;
};

enum class Hold { None, Through, Brief };

struct Instance {
  bool saver = true;
  int index = 0;
  pid_t pid = -1;
  std::optional<Micros> kill_at;
  int status = 0;
  std::string dump;
};

struct Totals {
  int runs = 0, kills = 0, saved = 0, busy = 0, replaced = 0, other_failures = 0, intrusions = 0;
  int stale_left = 0, stale_removed = 0;
  long reads = 0, bad_reads = 0;
};

class ConcurrentSaves {
 public:
  ConcurrentSaves() : reader_(dir_.file("QUIVELON.OPT").string()) {}

  // How long one saver takes alone, start to end.
  Micros lone_run_time() {
    dir_.write("QUIVELON.OPT", record_bytes(old_record()));
    const auto started = Clock::now();
    const int status = wait_for(start(true, 0, dumps_.file("lone.json").string()));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir_.read("QUIVELON.OPT"), record_bytes(saved_by(old_record(), 0)));
    return std::chrono::duration_cast<Micros>(Clock::now() - started);
  }

  void round(int number, Hold hold, Micros kill_window, std::mt19937& rng) {
    SCOPED_TRACE("round " + std::to_string(number));
    const bool absent = number % kAbsentEvery == kAbsentEvery - 1;
    if (absent) {
      std::filesystem::remove(dir_.file("QUIVELON.OPT"));
    } else {
      dir_.write("QUIVELON.OPT", record_bytes(old_record()));
    }
    const std::vector<std::string> stale = temporaries(dir_);
    std::vector<Instance> instances = plan(!absent, hold == Hold::None, kill_window, rng);

    std::optional<FolderHold> held;
    if (hold != Hold::None) held.emplace(dir_);
    reader_.start();
    const auto started = Clock::now();
    for (Instance& in : instances) {
      in.dump = dumps_.file(std::to_string(&in - instances.data()) + ".json").string();
      const int saves = hold == Hold::Through ? 1 : kSavesEach;
      in.pid =
          in.saver ? start(!absent, in.index, in.dump, saves) : start_intruder(in.index, in.dump);
    }
    kill_on_time(instances, started, hold == Hold::Brief ? &held : nullptr);
    for (Instance& in : instances) in.status = wait_for(in.pid);
    reader_.stop();
    held.reset();

    judge(instances, absent, stale);
  }

  void finish() {
    // A save that completes leaves no temporary, whatever the kills left.
    dir_.write("QUIVELON.OPT", record_bytes(old_record()));
    EXPECT_EQ(wait_for(start(true, 0, dumps_.file("last.json").string())), 0);
    EXPECT_TRUE(temporaries(dir_).empty());
  }

  const Totals& totals() const { return totals_; }

 private:
  pid_t start(bool password, int i, const std::string& dump, int saves = 1) {
    return start_program(dir_.str(), {"--headless", "--keys", saver_keys(password, i, saves),
                                      "--settle-ms", std::string(kSettleMs), "--dump", dump});
  }
  pid_t start_intruder(int i, const std::string& dump) {
    return start_program(dir_.str(), {"--headless", "--keys", intruder_keys(i), "--settle-ms",
                                      std::string(kSettleMs), "--dump", dump});
  }

  // Savers (a third of them killed at a random moment of their run, when kills are on)
  // and, where a password guards the file, intruders who do not know it.
  static std::vector<Instance> plan(bool password, bool kills, Micros window, std::mt19937& rng) {
    std::vector<Instance> out;
    std::uniform_int_distribution<long> when(0, window.count());
    std::bernoulli_distribution killed(1.0 / 3);
    for (int i = 0; i < kSavers; ++i) {
      Instance in{true, i, -1, std::nullopt, 0, {}};
      if (kills && killed(rng)) in.kill_at = Micros(when(rng));
      out.push_back(in);
    }
    for (int i = 0; password && i < kIntruders; ++i) out.push_back({false, i, -1, {}, 0, {}});
    std::shuffle(out.begin(), out.end(), rng);
    return out;
  }

  static void kill_on_time(std::vector<Instance>& instances, Clock::time_point started,
                           std::optional<FolderHold>* release_briefly) {
    std::vector<std::pair<Micros, pid_t>> kills;
    for (const Instance& in : instances) {
      if (in.kill_at) kills.emplace_back(*in.kill_at, in.pid);
    }
    std::sort(kills.begin(), kills.end());
    for (const auto& [at, pid] : kills) {
      std::this_thread::sleep_until(started + at);
      ::kill(pid, SIGKILL);
    }
    if (release_briefly != nullptr) {
      std::this_thread::sleep_until(started + kBriefHold);
      release_briefly->reset();
    }
  }

  void judge(const std::vector<Instance>& instances, bool absent,
             const std::vector<std::string>& stale) {
    std::set<std::string> allowed;  // what the file may hold: old, saved or maybe saved
    std::set<std::string> refused;  // records of saves that said they were not made
    if (!absent) allowed.insert(record_bytes(old_record()));
    const OPT_RECORD_LAYOUT base = absent ? OPT_RECORD_LAYOUT{} : old_record();
    int saved = 0;
    for (const Instance& in : instances) {
      ++totals_.runs;
      const std::string record = in.saver ? record_bytes(saved_by(base, in.index)) : "";
      if (killed_by_sigkill(in.status)) {
        ++totals_.kills;
        allowed.insert(record);
        continue;
      }
      EXPECT_EQ(in.status, 0) << "an instance ended with status " << in.status;
      const std::optional<std::string> note = save_note_of(in.dump);
      if (!in.saver) {
        totals_.intrusions += note.has_value();
        EXPECT_FALSE(note.has_value()) << "a wrong password opened the menu";
        continue;
      }
      ASSERT_TRUE(note.has_value()) << "the right password did not open the menu";
      if (note->empty()) {
        ++totals_.saved;
        ++saved;
        allowed.insert(record);
      } else {
        (*note == "busy"      ? totals_.busy
         : *note == kReplaced ? totals_.replaced
                              : totals_.other_failures)++;
        EXPECT_TRUE(*note == "busy" || *note == kReplaced) << *note;
        // Only the last of its saves said so: an earlier one may have been made.
        (*note == kReplaced ? allowed : refused).insert(record);
      }
    }
    totals_.reads += reader_.reads;
    totals_.bad_reads += reader_.bad;
    EXPECT_EQ(reader_.bad, 0) << "a read found the file short, long or gone";
    for (const std::string& seen : reader_.contents()) {
      EXPECT_TRUE(allowed.count(seen)) << (refused.count(seen) ? "a save said not saved, yet "
                                                                 "its record was read"
                                                               : "a record nobody saved");
    }
    const bool present = dir_.exists("QUIVELON.OPT");
    EXPECT_TRUE(present || (absent && saved == 0)) << "the options file went away";
    if (present) {
      EXPECT_TRUE(allowed.count(dir_.read("QUIVELON.OPT"))) << "the file afterwards";
    }
    if (saved > 0) judge_stale(stale);
  }

  // Temporaries the kills of the round before left are gone once a save has completed.
  void judge_stale(const std::vector<std::string>& stale) {
    for (const std::string& name : stale) {
      const bool left = dir_.exists(name);
      EXPECT_FALSE(left) << name << " outlived a completed save";
      (left ? totals_.stale_left : totals_.stale_removed)++;
    }
  }

  TempDir dir_;
  TempDir dumps_;
  Reader reader_;
  Totals totals_;
};

TEST(ConcurrentSaves, EveryReadIsWholeEveryReportTrueAndTheGateHolds) {
  ASSERT_EQ(::access(kProgram, X_OK), 0) << kProgram;
  ConcurrentSaves saves;
  // Kills land anywhere from the start to a lone run's end: the instances share the
  // machine, so each takes longer than alone and most kills land while it runs.
  const Micros window = saves.lone_run_time();
  std::mt19937 rng(20261223);
  const int n = rounds();
  for (int r = 0; r < n && !testing::Test::HasFatalFailure(); ++r) {
    const Hold hold = r == 0 ? Hold::Through : r == 1 ? Hold::Brief : Hold::None;
    saves.round(r, hold, window, rng);
  }
  saves.finish();
  const Totals& t = saves.totals();
  std::cout << "[ concurrent saves ] " << n << " rounds of " << kSavers << " savers (+"
            << kIntruders << " without the password where one is set): " << t.runs << " runs, "
            << t.kills << " killed by SIGKILL, " << t.saved << " saved, " << t.busy
            << " said busy, " << t.replaced << " found the file another had saved since, "
            << t.other_failures << " other failures, " << t.intrusions
            << " wrong passwords let in; " << t.reads << " reads, " << t.bad_reads
            << " bad; stale temporaries removed by the next save " << t.stale_removed << ", left "
            << t.stale_left << "\n";
  EXPECT_EQ(t.intrusions, 0);
  EXPECT_EQ(t.busy, kSavers) << "the round held through should be busy for every saver";
  EXPECT_GT(t.kills, 0);
}

}  // namespace

// The other user of the link-swap test, in a folder of its own: gives QUIVELON.OPT in turn
// to a new link to one of the files named on the command line and to a new regular file of
// its own (a record without a password), as fast as it can, until SIGTERM. Writes
// "started" once it has swapped both ways, and at the end prints how many swaps it made.
//
// Usage: link_swapper TARGET_FOLDER COUNT, the targets being TARGET_FOLDER/R0 ... R<COUNT-1>.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kRecordSize = 37;
volatile sig_atomic_t stopping = 0;

void stop(int) {
  stopping = 1;
}

bool put_plain_record() {
  const char record[kRecordSize] = {};
  const int fd = ::open(".plain", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool whole = ::write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
  ::close(fd);
  return whole && ::rename(".plain", "QUIVELON.OPT") == 0;
}

bool put_link(const std::string& target) {
  ::unlink(".link");
  return ::symlink(target.c_str(), ".link") == 0 && ::rename(".link", "QUIVELON.OPT") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: link_swapper TARGET_FOLDER COUNT\n");
    return 2;
  }
  const std::string folder = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  if (count <= 0) return 2;
  struct sigaction action {};
  action.sa_handler = stop;
  ::sigaction(SIGTERM, &action, nullptr);
  long swaps = 0;
  bool said = false;
  for (long i = 0; stopping == 0; ++i) {
    swaps += put_link(folder + "/R" + std::to_string(i % count)) ? 1 : 0;
    swaps += put_plain_record() ? 1 : 0;
    if (!said && swaps >= 2) {
      ::close(::open("started", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      said = true;
    }
  }
  std::printf("%ld\n", swaps);
  return 0;
}

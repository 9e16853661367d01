// A child started on a pty is a session leader whose controlling terminal that pty is, in
// the foreground, with stdin, stdout and stderr on it: as a shell starts a job.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/child_process.h"

namespace {

TEST(PtyLaunch, TheChildLeadsItsSessionInTheForegroundOfItsTerminal) {
  const PtyChild child = start_on_pty("sleep", {"30"}, std::filesystem::current_path());
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(getsid(child.pid), child.pid);
  EXPECT_EQ(getpgid(child.pid), child.pid);
  EXPECT_EQ(tcgetpgrp(child.master), child.pid);
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.master);
}

TEST(PtyLaunch, StandardInputOutputAndErrorAreTheTerminal) {
  const PtyChild child = start_on_pty("sh", {"-c", "test -t 0 && test -t 1 && test -t 2"},
                                      std::filesystem::current_path());
  ASSERT_GT(child.pid, 0);
  int raw = 0;
  ASSERT_EQ(waitpid(child.pid, &raw, 0), child.pid);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  close(child.master);
}

}  // namespace

// Outputs a run names: a kept file replaces the old one with its mode, a
// dropped one leaves it as it was, and a signal that ends the process takes
// the temporary files of its open outputs with it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/out_file.h"
#include "test_support.h"

using namespace plat;

namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  for (dirent* e; (e = readdir(d)) != nullptr;)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(OutFile, KeptReplacesWithTheOldModeDroppedLeavesTheOldFile) {
  const std::string dir = testsup::temp_dir(), path = dir + "/out.wav";
  testsup::write_file(path, "OLD");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    OutFile f;
    std::string error;
    ASSERT_EQ(out_open(&f, path, &error), 0) << error;
    EXPECT_FALSE(f.temp.empty());
    EXPECT_EQ(testsup::read_file(path), "OLD");  // untouched while the run goes on
    ASSERT_EQ(out_write(&f, "NEW", 3), 0);
    ASSERT_EQ(out_close(&f, keep, &error), 0) << error;
    EXPECT_EQ(testsup::read_file(path), keep ? "NEW" : "OLD");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.wav"});
  }
}

// A child opens two outputs (a new name and an old file), writes, and gets
// the signal: it ends by it, and only the old file is left, as it was.
TEST(OutFile, ASignalRemovesTheTemporaryFiles) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string dir = testsup::temp_dir();
    testsup::write_file(dir + "/old.wav", "OLD");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(sig, SIG_DFL);
      OutFile a, b;
      std::string error;
      if (out_open(&a, dir + "/new.wav", &error) != 0 || out_open(&b, dir + "/old.wav", &error) != 0) _exit(2);
      if (out_write(&a, "samples", 7) != 0 || out_write(&b, "samples", 7) != 0) _exit(3);
      raise(sig);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"old.wav"});
    EXPECT_EQ(testsup::read_file(dir + "/old.wav"), "OLD");
  }
}

}  // namespace

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

TEST(TestSupport, CodePagesRoundTrip) {
  EXPECT_EQ(testsup::to_cp1251("Юрий"), "\xDE\xF0\xE8\xE9");
  EXPECT_EQ(testsup::to_cp866("Юрий"), "\x9E\xE0\xA8\xA9");
  EXPECT_EQ(testsup::from_cp866(testsup::to_cp866("Привет")), "Привет");
}

// A test program's standard input is empty, whatever it was started from:
// a program a test runs without an input of its own finds the end at once
// instead of waiting for a terminal.
TEST(TestSupport, StandardInputIsEmpty) {
  EXPECT_EQ(isatty(STDIN_FILENO), 0);
  pollfd in{STDIN_FILENO, POLLIN, 0};
  ASSERT_EQ(poll(&in, 1, 0), 1) << "standard input has nothing to read and no end";
  char c;
  EXPECT_EQ(read(STDIN_FILENO, &c, 1), 0);
  EXPECT_EQ(std::system("test ! -t 0"), 0) << "a program the test runs reads a terminal";
}

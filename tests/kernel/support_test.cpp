#include <gtest/gtest.h>
#include "test_support.h"

TEST(TestSupport, CodePagesRoundTrip) {
  EXPECT_EQ(testsup::to_cp1251("Юрий"), "\xDE\xF0\xE8\xE9");
  EXPECT_EQ(testsup::to_cp866("Юрий"), "\x9E\xE0\xA8\xA9");
  EXPECT_EQ(testsup::from_cp866(testsup::to_cp866("Привет")), "Привет");
}

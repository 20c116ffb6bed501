// dico-dump: a parsed descriptor and its phone set as text.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "test_support.h"

namespace {

TEST(DicoDump, PrintsDescriptorAndPhones) {
  std::string dir = testsup::temp_dir();
  std::string dsc = testsup::fixture("kernel/data/dicophone/trame.dsc");
  std::string out = dir + "/out.txt";
  ASSERT_EQ(std::system((std::string(DICO_DUMP_PATH) + " " + dsc + " > " + out + " 2>/dev/null").c_str()), 0);
  std::string text = testsup::read_file(out);
  ASSERT_EQ(text.rfind(dsc + "\n", 0), 0u);
  EXPECT_EQ(text.substr(dsc.size() + 1),
            testsup::read_file(testsup::fixture("kernel/data/dicophone/trame.dump")));
  // A descriptor that cannot be read makes the exit status 1.
  EXPECT_NE(std::system((std::string(DICO_DUMP_PATH) + " " + dsc + " " + dir +
                         "/none.dsc > /dev/null 2>&1").c_str()), 0);
}

}  // namespace

// Test records of the Russian task: a zeroed task context with its word
// strings, filled from UTF-8 words and separators.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/static_data.h"
#include "russian/kalinor.h"
#include "russian/kalinor_data.h"
#include "test_support.h"

struct TestCan {
  RusCan* c;
  TestCan() : c(static_cast<RusCan*>(calloc(1, sizeof(RusCan)))) {
    for (int i = 0; i <= RUS_WORDS; i++) c->word[i] = static_cast<char*>(calloc(RUS_WORD_SIZE, 1));
  }
  ~TestCan() {
    for (int i = 0; i <= RUS_WORDS; i++) free(c->word[i]);
    free(c);
  }
  TestCan(const TestCan&) = delete;
  TestCan& operator=(const TestCan&) = delete;
  RusCan* operator->() { return c; }
  // Words 1..n from UTF-8 texts, without readings, marks or phrase ends;
  // separators default to " " (the last ".").
  void words(const std::vector<std::string>& w, const std::vector<std::string>& seps = {}) {
    memset(c->words, 0, sizeof c->words);
    memset(c->marks, 0, sizeof c->marks);
    memset(c->phrase_end, 0, sizeof c->phrase_end);
    c->count = static_cast<int32_t>(w.size());
    for (size_t i = 0; i < w.size(); i++) {
      set(static_cast<int>(i) + 1, w[i]);
      std::string s = i < seps.size() ? seps[i] : i + 1 == w.size() ? "." : " ";
      snprintf(c->words[i + 1].separator, RUS_SEPARATOR_SIZE, "%s", s.c_str());
    }
  }
  void set(int w, const std::string& utf8) {
    std::string s = testsup::to_cp866(utf8);
    snprintf(c->word[w], RUS_WORD_SIZE, "%s", s.c_str());
  }
  std::string text(int w) const { return testsup::from_cp866(c->word[w]); }
  // Appends a reading to word w.
  RusReading& reading(int w, int cls, int type, int stressed, int yo = 0, int extra = 0) {
    RusWord& x = c->words[w];
    RusReading& r = x.reading[++x.count];
    r = RusReading{};
    r.cls = static_cast<uint8_t>(cls);
    r.type = static_cast<uint8_t>(type);
    r.stressed = static_cast<uint8_t>(stressed);
    r.yo = static_cast<uint8_t>(yo);
    r.extra = static_cast<uint8_t>(extra);
    r.entry = -1;  // no stressed stem
    return r;
  }
};

#ifdef KALINOR_FIXTURE
// A test with the small compiled dictionary of the tests loaded.
struct WithFixtureData : ::testing::Test {
  TestCan can;
  void SetUp() override {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    ASSERT_EQ(kalinor_data_load(KALINOR_FIXTURE), 1);
  }
  void TearDown() override {
    kalinor_data_term();
    SycStaticDataFreeExec();
  }
};
#endif

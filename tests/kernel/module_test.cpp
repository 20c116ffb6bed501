// Task contexts and the messages tasks and the kernel send to the master,
// and a test module of its own beside the null module in the module table.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "item_files.h"
#include "kernel/item_stream.h"
#include "kernel/module.h"

using testsup::closed_task;

namespace {

// The hooks store copies of the messages, so the tests can look at them after the sending call has
// returned.
std::vector<SycMasterMsg> commands, acks;
void record_command(SycTask*, SycMasterMsg* msg) { commands.push_back(*msg); }
void record_ack(SycMasterMsg* msg) { acks.push_back(*msg); }

// A module whose own I/O entries read a fixed list and keep what is written.
struct Lines {
  std::vector<std::string> items;  // payloads to read
  size_t next = 0;
  std::vector<std::string> written;
};
Lines lines;
// Serves as open entry for input and output alike and gives both the same Lines object. A name
// starting with '-' is refused with null, which lets a test try a failing open.
void* open_lines(SycTask*, const char* name) { return name && *name == '-' ? nullptr : &lines; }
void close_lines(SycTask*, void*) {}
// Gives only the type and length of the next entry; the bytes stay in the list until get_data
// takes them. An "error" entry has no bytes to fetch, so it is stepped over here.
SycItem get_line(SycTask*, void* h) {
  Lines* l = static_cast<Lines*>(h);
  if (l->next == l->items.size()) return item_inline(SYC_FIN, SYC_END_STREAM);
  const std::string& s = l->items[l->next];
  if (s == "error") {
    l->next++;
    return item_inline(SYC_FIN, 0x20);
  }
  return SycItem{SYC_TXT, static_cast<int16_t>(s.size()), 0};
}
// Removes what it copies and moves to the next entry only when the current one is empty, so a
// payload can be read in pieces: after two bytes of "three", "ree" is left.
int get_data(SycTask*, void* h, int n, void* buffer) {
  Lines* l = static_cast<Lines*>(h);
  std::string& s = l->items[l->next];
  int count = n < static_cast<int>(s.size()) ? n : static_cast<int>(s.size());
  memcpy(buffer, s.data(), count);
  s.erase(0, count);
  if (s.empty()) l->next++;
  return count;
}
int put_line(SycTask*, void* h, SycItem item) {
  static_cast<Lines*>(h)->written.push_back(
      std::string(static_cast<const char*>(item_ptr(item)), item.length));
  return item.length;
}
SycModule lines_module = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "lines\t1.0",
                          open_lines, close_lines, get_line, get_data, open_lines, close_lines,
                          put_line};

}  // namespace

// This program's module table: its own module beside the null module.
SycModule* syc_module_table[] = {&lines_module, &syc_null_module};
// Must agree with the number of entries in the table above.
int syc_module_count = 2;

namespace {

struct ModuleTest : ::testing::Test {
  void SetUp() override {
    SycMessageReset();
    SycStreamReset();
    commands.clear();
    acks.clear();
    // With the hooks set, commands and acknowledgements end up in the two vectors, so no master is
    // needed.
    syc_command_hook = record_command;
    syc_ack_hook = record_ack;
  }
  void TearDown() override {
    syc_command_hook = nullptr;
    syc_ack_hook = nullptr;
    SycMessageReset();
  }
};

TEST_F(ModuleTest, CommandsCarryTheirPayloadOrItsFirstFourBytes) {
  SycTask t = closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
  std::string payload(300, '\0');
  // Starting from 1 makes the source byte just after each copied part non-zero, so a copy that ran
  // too far would break the zero check below.
  for (int i = 0; i < 300; ++i) payload[i] = static_cast<char>(i + 1);
  struct Case {
    int length, message_length;
  };
  // The header takes 40 bytes, as the empty payload shows. A payload of 272 bytes still travels
  // whole (312), but one of 300 is replaced by its first four bytes, which makes 44.
  for (Case c : {Case{300, 44}, Case{272, 312}, Case{16, 56}, Case{0, 40}}) {
    SCOPED_TRACE(c.length);
    commands.clear();
    SycCommand(&t, -7, 1, SYC_CMD_NOTIF, c.length, payload.data());
    ASSERT_EQ(commands.size(), 1u);
    const SycMasterMsg& m = commands[0];
    EXPECT_EQ(m.length, c.message_length);
    EXPECT_EQ(m.cls, SYC_CLASS_CMD);
    EXPECT_EQ(m.kind, SYC_CMD_NOTIF);
    EXPECT_EQ(m.value, -7);
    EXPECT_EQ(m.answer, 1);
    int n = c.message_length - SYC_MSG_HEADER;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.payload), n), payload.substr(0, n));
    if (n < SYC_MSG_PAYLOAD) {
      EXPECT_EQ(m.payload[n], 0) << "nothing past the payload";
    }
  }
}

TEST_F(ModuleTest, AcknowledgementsNameNoTask) {
  int32_t status_word = 0x21;
  // The stated length of 300 is too long to carry, so the message holds only four bytes of
  // payload, here the status word. Only those four are read from the address given.
  SykAck(2, 5, 9, 3, SYC_CMD_MODE, 0x21, 300, &status_word);
  ASSERT_EQ(acks.size(), 1u);
  const SycMasterMsg& m = acks[0];
  EXPECT_EQ(m.length, 44);
  EXPECT_EQ(m.cls, SYC_CLASS_ACK);
  EXPECT_EQ(m.stack, 2);
  EXPECT_EQ(m.ident, 5);
  EXPECT_EQ(m.sequence, 9);
  EXPECT_EQ(m.value, 3);
  EXPECT_EQ(m.kind, SYC_CMD_MODE);
  EXPECT_EQ(m.status, 0x21);
  EXPECT_EQ(m.set, -1);
  EXPECT_EQ(m.task, -1);
  int32_t back;
  memcpy(&back, m.payload, 4);
  EXPECT_EQ(back, 0x21);
}

TEST_F(ModuleTest, PrivateDataAndRoles) {
  SycTask t = closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
  void* own = SycOpen(&t, 64, SYC_ROLE_SYNCHRO | SYC_ROLE_MARK);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(SycPrivate(&t), own);
  // The roles are bits joined by OR, and the two together make 3.
  EXPECT_EQ(t.roles, 3);
  SycClose(&t);
  EXPECT_EQ(SycPrivate(&t), nullptr);
}

TEST_F(ModuleTest, AModuleOwnEntriesCarryPlainLines) {
  testsup::MessageCapture messages;
  lines = Lines{};
  lines.items = {"one", "three", "error", "x"};
  SycTask t = closed_task(SYC_ITF_PLAIN, SYC_ITF_PLAIN);
  t.module = syc_module_table[0];
  // The refused name must give 0 and leave its message, which is checked at the end of the test.
  EXPECT_EQ(SykOpenIn(&t, "-"), 0);
  ASSERT_EQ(SykOpenIn(&t, "in"), 1);
  ASSERT_EQ(SykOpenOut(&t, "out"), 1);
  SycItem a = SycGet(&t);
  ASSERT_EQ(a.length, 3);
  // SycKeep fetches the payload into the item, which SycPut needs in order to pass it on. After
  // the put the item no longer holds its data: the field is 0.
  ASSERT_EQ(SycKeep(&t, &a), 3);
  EXPECT_EQ(SycPut(&t, &a), 3);
  EXPECT_EQ(a.data, 0u);
  SycItem b = SycGet(&t);
  char part[2];
  // Two bytes are read directly first, so SycKeep finds only the remaining three, and "ree" is
  // what gets written.
  ASSERT_EQ(SycRead(&t, part, 2), 2);
  ASSERT_EQ(SycKeep(&t, &b), 3);
  EXPECT_EQ(SycPut(&t, &b), 3);
  EXPECT_EQ(lines.written, (std::vector<std::string>{"one", "ree"}));
  // A SYC_FIN with an error reason is not given: it joins the status.
  EXPECT_EQ(SycGet(&t).type, SYC_NULL);
  EXPECT_EQ(t.status, 0x20);
  SykCloseIn(&t);
  SykCloseOut(&t);
  EXPECT_NE(messages.text().find("-> impossible d'ouvrir l'entree -.\n"), std::string::npos);
}

// SycFin ends a run; only a task without a downstream task keeps the reason.
TEST_F(ModuleTest, FinFlushAndCounts) {
  // Static because next_run is a plain function pointer: a lambda given to it cannot capture a
  // local variable.
  static SycTask* seen = nullptr;
  SycTask down = closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
  SycTask up = closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
  up.next_task = &down;
  up.next_run = [](SycTask* t) {
    seen = t;
    return 0x4;
  };
  down.go_calls = 9;
  up.put_count = 5;
  up.commits = 2;
  // The flush runs the downstream task through next_run with its go_calls back at 0, adds the
  // result of that run to the status of the flushing task, and starts its put and commit counts
  // again.
  SycFlush(&up);
  EXPECT_EQ(seen, &down);
  EXPECT_EQ(down.go_calls, 0);
  EXPECT_EQ(up.status, 0x4);
  EXPECT_EQ(up.put_count, 0);
  EXPECT_EQ(up.commits, 0);
  EXPECT_EQ(up.flushes, 1);

  up.status = 0;
  up.go_flag = 1;
  // On a task with a successor the end is passed on as one more put, hence the count of 1, and the
  // status stays 0. The flush count of 1 left from before goes back to 0.
  SycFin(&up, SYC_END_STREAM);
  EXPECT_EQ(up.status, 0);
  EXPECT_EQ(up.fins, 1);
  EXPECT_EQ(up.flushes, 0);
  EXPECT_EQ(up.go_flag, 0);
  EXPECT_EQ(up.put_count, 1);
  SycFin(&down, SYC_END_USER);
  EXPECT_EQ(down.status, SYC_END_USER);
  down.status = SYC_ERR_DATA;
  SycFin(&down, SYC_END_STREAM);
  EXPECT_EQ(down.status, 0x50 + 2);
  EXPECT_EQ(down.fins, 1);
  // No flush from a frozen task.
  up.status = SYC_ERR_DATA;
  seen = nullptr;
  SycFlush(&up);
  EXPECT_EQ(seen, nullptr);
  // The count rises from 0 to 1 although next_run was not called, so a flush refused because of
  // the error status is still counted.
  EXPECT_EQ(up.flushes, 1);

  SycWait(&up);
  SycCommit(&up);
  EXPECT_EQ(up.empty_reads, 1);
  EXPECT_EQ(up.commits, 1);
  // Clears the counters only; the error in the status remains, as the last check shows.
  SycResetCounts(&up);
  EXPECT_EQ(up.commits, 0);
  EXPECT_EQ(up.put_count, 0);
  EXPECT_EQ(SycStatus(&up), SYC_ERR_DATA);
}

}  // namespace

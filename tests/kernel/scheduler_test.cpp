// SykGo's decisions, the execution of master requests on hand-built sets,
// the request buffer, status handling and the master's dispatch edges.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "item_files.h"
#include "kernel/client_commands.h"
#include "kernel/handles.h"
#include "kernel/item_stream.h"
#include "kernel/kernel_main.h"
#include "kernel/master.h"
#include "kernel/master_link.h"
#include "kernel/ring.h"
#include "kernel/scheduler.h"
#include "probes/probe_modules.h"

namespace {
// One SykGo call: the thirteen ints from G to P are loaded into a fresh task, and the last two are
// the expected answer and the go_state left behind. The column letters are tied to task fields in
// the loop of the test below.
struct GoRow {
  const char* what;
  int G, F, M, FIN, FL, ER, PUT, CM, GC, MG, MF, S, P;
  int answer, G_after;
};

TEST(SykGo, DecisionTable) {
  // The kernel state is global, so it is cleared to keep an earlier test from influencing the
  // decisions.
  syc_kernel = SycKernelState{};
  // G F M FIN FL ER PUT CM GC MG MF S P -> answer, G after
  const GoRow rows[] = {
      {"status set", 0, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1, 4, 0, 3, 0},
      {"paused", 1, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1, 0, 1, 3, 1},
      {"free reading", 0, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 0, 0},
      {"free, other mode", 0, 1, 6, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 6, 0},
      {"fin flushed", 0, 0, 0, 1, 1, 0, 0, 0, 1, -1, -1, 0, 0, 3, 0},
      {"empty read, nothing out", 0, 0, 0, 0, 0, 1, 0, 0, 1, -1, -1, 0, 0, 3, 0},
      {"empty read, items out", 0, 0, 0, 0, 0, 1, 1, 0, 1, -1, -1, 0, 0, 2, 0},
      {"flush limit, nothing out", 0, 0, 0, 0, 10, 0, 0, 0, 1, -1, 10, 0, 0, 3, 0},
      {"flush limit, items out", 0, 0, 0, 0, 10, 0, 1, 0, 1, -1, 10, 0, 0, 2, 0},
      {"go limit with commit", 0, 0, 0, 0, 0, 0, 0, 1, 10, 10, -1, 0, 0, 2, 0},
      {"go limit, nothing", 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, -1, 0, 0, 3, 0},
      {"go limit after fin", 0, 0, 0, 1, 0, 0, 0, 0, 10, 10, -1, 0, 0, 2, 0},
      {"go limit, items out", 0, 0, 0, 0, 0, 0, 1, 0, 10, 10, -1, 0, 0, 2, 0},
      {"commit", 0, 0, 0, 0, 0, 0, 1, 1, 1, -1, -1, 0, 0, 2, 0},
      {"fin not flushed", 0, 0, 0, 1, 0, 0, 1, 0, 1, -1, -1, 0, 0, 2, 0},
      {"nothing yet", 0, 0, 0, 0, 0, 0, 0, 0, 1, 10, 10, 0, 0, 0, 0},
      {"resumed, free", 1, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 0, 1},
      {"resumed, free, pass", 1, 1, 2, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 2, 0},
      {"resumed, free, pause mode", 1, 1, 3, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 2, 0},
      {"resumed, commit", 1, 0, 0, 0, 0, 0, 1, 1, 1, -1, -1, 0, 0, 2, 0},
      {"resumed, go limit", 1, 0, 0, 0, 0, 0, 0, 0, 10, 10, -1, 0, 0, 2, 0},
      {"resumed, go limit not reached", 1, 0, 0, 0, 0, 0, 0, 0, 9, 10, -1, 0, 0, 0, 1},
      {"resumed, pass mode", 1, 0, 2, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 2, 0},
      {"full, not flushed", 2, 1, 0, 0, 0, 0, 1, 0, 1, -1, -1, 0, 0, 2, 2},
      {"full, flushed", 2, 1, 0, 0, 1, 0, 0, 0, 1, -1, -1, 0, 0, 3, 2},
      {"stopped", 3, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0, 3, 3},
  };
  // Answer 0 lets the task go on, while 2 and 3 end the step with and without a flush. A limit is
  // reached when the counter equals it: a resumed task with 10 calls against a limit of 10 gets 2,
  // and one with 9 calls gets 0.
  for (const GoRow& r : rows) {
    SCOPED_TRACE(r.what);
    // The task sees the pause flag through a pointer, so a local variable can take the place of
    // the kernel's shared one.
    int32_t paused = r.P;
    SycTask t{};
    t.pause = &paused;
    t.go_state = r.G;
    t.go_flag = r.F;
    t.mode = r.M;
    t.fins = r.FIN;
    t.flushes = r.FL;
    t.empty_reads = r.ER;
    t.put_count = r.PUT;
    t.commits = r.CM;
    t.go_calls = r.GC;
    t.go_limit = r.MG;
    t.flush_limit = r.MF;
    // The "status set" row uses a call count of 1 because the first call of an activation, at
    // count 0, clears the status, as GoLimitThenPause shows.
    t.status = r.S;
    EXPECT_EQ(SykGo(&t), r.answer);
    EXPECT_EQ(t.go_state, r.G_after);
    // The call is counted whatever the answer is, including the refusals for pause or status.
    EXPECT_EQ(t.go_calls, r.GC + 1);
    // Applies to the "resumed, free, pass" row. Besides asking for a flush, SykGo ends free
    // reading and records an empty read, so a following call with nothing new put meets the "empty
    // read, nothing out" case and gets 3.
    if (r.M == SYC_MODE_PASS && r.answer == 2 && r.G == 1 && r.F) {
      EXPECT_EQ(t.empty_reads, 1);
      EXPECT_EQ(t.go_flag, 0);
    }
  }
}

TEST(SykGo, GoLimitThenPause) {
  syc_kernel = SycKernelState{};
  int32_t paused = 0;
  SycTask t{};
  t.pause = &paused;
  t.go_limit = t.flush_limit = 10;
  t.status = 7;  // cleared by the activation's first call
  // The count seen by these calls runs from 0 to 9, below the limit of 10. The eleventh call sees
  // 10 and, with nothing put, answers 3.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(SykGo(&t), 0) << i;
  EXPECT_EQ(SykGo(&t), 3);
  EXPECT_EQ(t.status, 0);
  // Having put something, the go limit flushes; flushed with nothing new, it returns.
  SycTask u{};
  u.pause = &paused;
  u.go_limit = u.flush_limit = 10;
  // Brings the second task to the same limit, so that the answers below depend on put_count and
  // flushes alone.
  for (int i = 0; i < 10; ++i) SykGo(&u);
  u.put_count = 1;
  EXPECT_EQ(SykGo(&u), 2);
  // Imitates what a flush does to the counters, since no task loop runs here to do it.
  u.put_count = 0;
  u.flushes = 1;
  EXPECT_EQ(SykGo(&u), 3);
}

// Three sets of one task each: source (IN), m1 (SYN), sink (OUT, synchro and
// mark); the sink writes a ring the test reads.
struct Sets : ::testing::Test {
  SycTask tasks[3] = {};
  // A set refers to its tasks through an array of pointers. Each set gets the address of its own
  // slot, which serves as an array of one.
  SycTask* slots[3] = {&tasks[0], &tasks[1], &tasks[2]};
  void SetUp() override {
    probe::reset();
    syc_kernel = SycKernelState{};
    SycModule* modules[3] = {&probe::source, &probe::m1, &probe::sink};
    for (int s = 0; s < 3; ++s) {
      SycTask& t = tasks[s];
      t.module = modules[s];
      t.name = s == 0 ? "source" : s == 1 ? "m1" : "sink";
      t.set = s;
      // The value -1 marks input and output as not open yet; the sink's output is opened further
      // down, once its method is set.
      t.in_pending = -1;
      t.out_state = -1;
      // The three tasks share the kernel's flag, so one PAUSE request reaches them together.
      t.pause = &syc_kernel.paused;
      t.go_state = SYC_GO_RESUMED;
      syc_kernel.sets[s].count = 1;
      syc_kernel.sets[s].tasks = &slots[s];
      // Set 0 is the running one. Suspending a set negates its activity, so later tests look for
      // -2 and, after a resume, for 2 again.
      syc_kernel.sets[s].activity = s == 0 ? 2 : 0;
      syc_kernel.sets[s].line = "";
    }
    syc_kernel.schedule[0] = -1;
    // Both roles point to the single task of set 2. Tests that need a role without a holder put -1
    // back into role_set.
    for (int r : {0, 1}) {
      syc_kernel.role_set[r] = 2;
      syc_kernel.role_index[r] = 0;
    }
    tasks[2].out_method = SYC_ITF_BUFT;
    ASSERT_EQ(SykOpenOut(&tasks[2], nullptr), 1);
    syc_kernel.run = 1;
    syc_msg.kernel_trace = syc_msg.master_trace = 0;
  }
  // The output is closed while its task is still intact. The kernel state is then reset because it
  // points into this fixture's slots, which die with the fixture.
  void TearDown() override {
    SykCloseOut(&tasks[2]);
    syc_kernel = SycKernelState{};
    syc_ack_hook = nullptr;
    syc_command_hook = nullptr;
  }
  SykBuft* ring() { return static_cast<SykBuft*>(handle_get(tasks[2].out_handle)); }
  // Builds a request with no payload, addressed to no particular set or task. A test that adds a
  // payload must also raise length by the bytes it copies.
  static SycMasterMsg request(int kind, int sequence, int stack = 2) {
    SycMasterMsg m{};
    m.length = SYC_MSG_HEADER;
    m.stack = static_cast<int16_t>(stack);
    m.cls = SYC_CLASS_RQT;
    m.kind = static_cast<int16_t>(kind);
    m.sequence = static_cast<int16_t>(sequence);
    m.set = m.task = -1;
    return m;
  }
  // Packs receiver and interrupt into one number in order of arrival: 206 is set 2 getting code 6,
  // and a plain 6 is set 0 getting it.
  std::vector<int> codes() const {
    std::vector<int> v;
    for (const probe::Intr& i : probe::log.intrs) v.push_back(i.set * 100 + i.code);
    return v;
  }
};

TEST_F(Sets, RepriseOlderThanThePauseIsIgnored) {
  struct Case {
    int pause, reprise;
    bool resumed;
  };
  // Sequence numbers are 16 bits wide and wrap, so age follows the wrapped difference. From 32767
  // to -32768 is one step forward and resumes; from -32768 to 32767 is one step back and is
  // ignored.
  const Case cases[] = {{5, 4, false}, {5, 5, true}, {5, 6, true}, {32767, -32768, true},
                        {-32768, 32767, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reprise);
    syc_kernel.paused = 0;
    syc_kernel.sets[0].activity = 2;
    SycMasterMsg pause = request(SYC_CMD_PAUSE, c.pause);
    SykExecute(&pause);
    EXPECT_EQ(syc_kernel.paused, 1);
    // Puts the set and the task by hand into states that a resume would change, so an ignored
    // REPRISE shows as no change at all.
    syc_kernel.sets[0].activity = -2;
    tasks[1].go_state = SYC_GO_NORMAL;
    SycMasterMsg reprise = request(SYC_CMD_REPRISE, c.reprise);
    SykExecute(&reprise);
    EXPECT_EQ(syc_kernel.paused, c.resumed ? 0 : 1);
    EXPECT_EQ(reprise.status, c.resumed ? SYC_MSG_OK : SYC_MSG_NO_IRQ);
    EXPECT_EQ(syc_kernel.sets[0].activity, c.resumed ? 2 : -2);
    EXPECT_EQ(tasks[1].go_state, c.resumed ? SYC_GO_RESUMED : SYC_GO_NORMAL);
  }
}

TEST_F(Sets, ParamGoesToEveryTaskInAFreshCopy) {
  SycMasterMsg m = request(SYC_CMD_PARAM, 1);
  int16_t block[2] = {17, 150};
  memcpy(m.payload, block, 4);
  // The length has to cover the 4 payload bytes added to the bare header.
  m.length += 4;
  SykExecute(&m);
  ASSERT_EQ(probe::log.intrs.size(), 3u);
  for (const probe::Intr& i : probe::log.intrs) {
    EXPECT_EQ(i.code, SYC_INT_PARAM);
    EXPECT_EQ(i.sub, 17);
    // One task rewrites its block to 151, yet the three tasks are seen to receive 150. This is
    // what proves that they do not share one buffer.
    EXPECT_EQ(i.value, 150);
  }
  EXPECT_EQ(m.status, SYC_MSG_OK);
  int16_t back[2];
  memcpy(back, m.payload, 4);
  EXPECT_EQ(back[1], 151);  // the accepting task's rewrite
  // The request message is turned into its own acknowledgement, so the caller's object changes
  // class and payload.
  EXPECT_EQ(m.cls, SYC_CLASS_ACK);
}

TEST_F(Sets, ParamThatNoTaskAcceptsLeavesTheBlock) {
  tasks[2].module = &probe::m1;  // refuses PARAM, as every task here then does
  SycMasterMsg m = request(SYC_CMD_PARAM, 1);
  int16_t block[2] = {17, 150};
  memcpy(m.payload, block, 4);
  m.length += 4;
  SykExecute(&m);
  EXPECT_EQ(probe::log.intrs.size(), 3u);
  // With no task accepting, the status says so and the payload comes back as it was sent.
  EXPECT_EQ(m.status, SYC_MSG_NO_IRQ);
  int16_t back[2];
  memcpy(back, m.payload, 4);
  EXPECT_EQ(back[0], 17);
  EXPECT_EQ(back[1], 150);
}

TEST_F(Sets, ModeWalkSetsModesAndPurges) {
  SycMasterMsg m = request(SYC_CMD_MODE, 1);
  const int32_t block[11] = {1, 2, 0, 1, 4, 0, 1, 0, 0, 0, 0};  // PASS up to the synchro task
  memcpy(m.payload, block, sizeof block);
  m.length += sizeof block;
  // Set to 1 beforehand so that the check below can see the walk clear it.
  m.answer = 1;
  SykExecute(&m);
  EXPECT_EQ(m.status, SYC_MSG_OK);
  EXPECT_EQ(m.answer, 0);
  // The source and m1 lie before the target and take the passing mode 2, while the target itself
  // gets mode 4.
  EXPECT_EQ(tasks[0].mode, 2);
  EXPECT_EQ(tasks[1].mode, 2);
  EXPECT_EQ(tasks[2].mode, 4);
  // The walk also puts a single SYC_PURGE into the sink's ring, where the test plays the part of
  // the consumer.
  ASSERT_EQ(SykBuftCount(ring()), 1);
  SycItem item;
  SykBuftGet(ring(), &item);
  EXPECT_EQ(item.type, SYC_PURGE);
}

TEST_F(Sets, ModeWalkWithATargetBehindFails) {
  SycMasterMsg m = request(SYC_CMD_MODE, 1);
  // Two entries: the synchro task, then the fourth role, which nobody holds.
  const int32_t block[11] = {2, 0, 0, 1, 4, 0, 0, 8, 5, 0, 0};
  memcpy(m.payload, block, sizeof block);
  m.length += sizeof block;
  // Raised first so that the failure can be seen to clear it.
  tasks[1].flow_notice = 1;
  SykExecute(&m);
  EXPECT_EQ(m.status, SYC_MSG_ECHEC);
  for (const SycTask& t : tasks) {
    // Although the first entry names a role that the sink does hold, its mode stays 0 too: a walk
    // that cannot reach its last target leaves no mode applied, and the tasks are stopped.
    EXPECT_EQ(t.mode, 0);
    EXPECT_EQ(t.go_state, SYC_GO_STOPPED);
    EXPECT_EQ(t.flow_notice, 0);
  }
}

TEST_F(Sets, PurgeClearsFromTheLastTaskAndPutsOnePurge) {
  // Starts from values that a purge must change, so that the zeros checked later are its work.
  for (SycTask& t : tasks) {
    t.mode = 4;
    t.go_state = SYC_GO_FULL;
    t.status = 1;
  }
  SycMasterMsg m = request(SYC_CMD_PURGE, 1);
  SykExecute(&m);
  // The clear runs against the flow, from the sink through m1 to the source. A change to this
  // order breaks the comparison even if the same interrupts are sent.
  EXPECT_EQ(codes(), (std::vector<int>{206, 106, 6}));
  for (const probe::Intr& i : probe::log.intrs) EXPECT_EQ(i.value, -1);
  for (const SycTask& t : tasks) {
    EXPECT_EQ(t.mode, 0);
    EXPECT_EQ(t.go_state, SYC_GO_NORMAL);
    EXPECT_EQ(t.status, 0);
  }
  EXPECT_EQ(SykBuftCount(ring()), 1);
  EXPECT_EQ(m.status, SYC_MSG_OK);  // every task accepted the clear
}

TEST_F(Sets, StopOnlyFromTheKernelStackAndBadKindsIgnored) {
  // Comes from stack 2, so the run goes on. The same kind sent from stack 1 below ends it.
  SycMasterMsg from_task = request(SYC_CMD_STOP, 1, 2);
  SykExecute(&from_task);
  EXPECT_EQ(syc_kernel.run, 1);
  for (int kind : {-1, 14, 15, 29, 300}) {
    SycMasterMsg m = request(kind, 1);
    // Reset for each kind, because an ignored request must not count as served.
    syc_kernel.served = 0;
    // SykExecute answers 1 while the run goes on, even for an ignored request, and 0 once a STOP
    // is accepted.
    EXPECT_EQ(SykExecute(&m), 1);
    EXPECT_EQ(m.status, SYC_MSG_NO_IRQ) << kind;
    EXPECT_EQ(syc_kernel.served, 0) << kind;
  }
  SycMasterMsg stop = request(SYC_CMD_STOP, 2, 1);
  EXPECT_EQ(SykExecute(&stop), 0);
  SycMasterMsg again = request(SYC_CMD_STOP, 3, 1);
  SykExecute(&again);
  for (const SycTask& t : tasks) EXPECT_EQ(t.go_state, SYC_GO_STOPPED);
}

TEST_F(Sets, FlowRequestStopsUpstreamTasks) {
  SycMasterMsg m = request(SYC_CMD_SMOD, 1);
  int32_t v = 2;
  // Follows the 32-bit state in the same 14-byte layout that the ring tests decode: all_upstream,
  // step_back, set, channel, index. Here set 2, index 0 names the sink.
  int16_t rest[5] = {1, 0, 2, 0, 0};  // all upstream, no step back, at the OUT task
  memcpy(m.payload, &v, 4);
  memcpy(m.payload + 4, rest, sizeof rest);
  m.length += 14;
  SykExecute(&m);
  EXPECT_EQ(m.status, SYC_MSG_OK);
  for (const SycTask& t : tasks) EXPECT_EQ(t.go_state, SYC_GO_FULL);
  // The tasks upstream of the sink get the notice flag, which makes a ring reader report low water
  // later on.
  EXPECT_EQ(tasks[0].flow_notice, 1);
  EXPECT_EQ(tasks[1].flow_notice, 1);
  int16_t bad[5] = {0, 1, 0, 0, 0};  // one step back from the IN task's first
  memcpy(m.payload + 4, bad, sizeof bad);
  // Executing a request can turn the message into an acknowledgement, so the class is set again
  // before the same object is reused.
  m.cls = SYC_CLASS_RQT;
  SykExecute(&m);
  EXPECT_EQ(m.status, SYC_MSG_NO_IRQ);
}

std::vector<SycMasterMsg> acks;
void record_ack(SycMasterMsg* m) { acks.push_back(*m); }

TEST_F(Sets, StatusOfTheLastActiveSet) {
  // The vector lives at file scope and outlasts a test, so it is emptied before use.
  acks.clear();
  syc_ack_hook = record_ack;
  // A second active set, with a value other than set 0's, shows that suspending negates what is
  // there: 2 becomes -2 and 1 becomes -1.
  syc_kernel.sets[1].activity = 1;
  {
    testsup::MessageCapture capture;
    EXPECT_EQ(syc_kernel.lost, 0);
    // The message splits the status into low and high hex digits: 0x40 is 0 + 4 * 0x10, printed as
    // x0+(x4*x10).
    SykSetStatus(0, 0x40);
    EXPECT_NE(capture.text().find("Perte de flux sur erreur x40= x0+(x4*x10)\n"), std::string::npos)
        << capture.text();
    EXPECT_EQ(syc_kernel.lost, 1) << "the loss is recorded for the program's exit status";
  }
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].kind, SYC_CMD_MODE);
  // The acknowledgement carries the whole status, not the split digits shown in the message.
  EXPECT_EQ(acks[0].status, 0x40);
  EXPECT_EQ(acks[0].stack, 2);
  EXPECT_EQ(acks[0].path, -2);
  EXPECT_EQ(acks[0].ident, 0);
  EXPECT_EQ(syc_kernel.sets[0].activity, -2);
  EXPECT_EQ(syc_kernel.sets[1].activity, -1);

  // Status 1 with no mark holder: nothing sent, only the set suspended.
  acks.clear();
  syc_kernel.role_set[1] = -1;
  syc_kernel.sets[0].activity = 2;
  syc_kernel.sets[1].activity = 1;
  SykSetStatus(0, 1);
  EXPECT_TRUE(acks.empty());
  EXPECT_EQ(syc_kernel.sets[0].activity, -2);
  // Unlike the 0x40 case, the other active set is left running.
  EXPECT_EQ(syc_kernel.sets[1].activity, 1);
}

// The master link open over the hand-built sets.
struct Link : Sets {
  // The sets must be in place before the link opens over them, and TearDown goes the other way
  // round.
  void SetUp() override {
    Sets::SetUp();
    ASSERT_EQ(SykLinkOpen(), 1);
  }
  void TearDown() override {
    SykLinkClose();
    Sets::TearDown();
  }
  // One round of service. The swap comes before the serving, so requests the master makes while
  // this round runs land in the other half and wait for the next call. Tests that follow such a
  // chain call it once per link.
  void serve() {
    syc_kernel.master_due = 0;
    SykSwapRequests();
    SykServeRequests();
  }
};

TEST_F(Link, FullHalfGrowsAndWarnsOnce) {
  testsup::MessageCapture capture;
  // Enough requests to outgrow a half's starting room before anything is served.
  for (int i = 1; i <= 26; ++i) {
    SycMasterMsg m = request(SYC_CMD_PARAM, i);
    int16_t block[2] = {17, static_cast<int16_t>(i)};
    memcpy(m.payload, block, 4);
    m.length += 4;
    SycMasterRequest(&m);
  }
  serve();
  std::vector<int> values;
  for (const probe::Intr& i : probe::log.intrs) {
    // Every request is delivered to the three tasks, so one receiver is picked to get one value
    // per request.
    if (i.task == std::string("sink")) values.push_back(i.value);
  }
  ASSERT_EQ(values.size(), 26u);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(values[i], i + 1);
  const std::string text = capture.text();
  const std::string warning = "Bourrage sur le tampon de reception des requetes";
  EXPECT_NE(text.find(warning), std::string::npos);
  // The first and last match are at the same place, so the warning was printed once although more
  // requests followed it.
  EXPECT_EQ(text.find(warning), text.rfind(warning));
}

TEST_F(Link, DebugRunsAtOnce) {
  SycMasterMsg pause = request(SYC_CMD_PAUSE, 1);
  SycMasterRequest(&pause);
  SycMasterMsg debug = request(SYC_CMD_DEBUG, 2);
  // The trace level moves by this step instead of being set to it. Were the request also queued
  // and run again by serve(), the level would be 4 and not 2.
  int32_t step = 2;
  memcpy(debug.payload, &step, 4);
  debug.length += 4;
  SycMasterRequest(&debug);
  EXPECT_EQ(syc_msg.kernel_trace, 2);
  // The PAUSE was requested first but still waits in its half, while DEBUG has already acted.
  EXPECT_EQ(syc_kernel.paused, 0);
  serve();
  EXPECT_EQ(syc_kernel.paused, 1);
  EXPECT_EQ(syc_msg.kernel_trace, 2);  // not run a second time
  syc_msg.kernel_trace = 0;
}

TEST_F(Link, TraceCommandsMoveTheirOwnLevel) {
  // Pairs each trace command with the level it moves and the one it must leave alone. The moved
  // level is set back to 0 after a case, since the next case expects it untouched.
  const struct {
    int kind;
    int* moved;
    int* kept;
  } cases[] = {{SYC_CMD_DEBUG, &syc_msg.kernel_trace, &syc_msg.master_trace},
               {SYC_CMD_DBGIT, &syc_msg.master_trace, &syc_msg.kernel_trace}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SycMasterMsg m = request(c.kind, 1);
    int32_t step = 3;
    memcpy(m.payload, &step, 4);
    m.length += 4;
    SycMasterRequest(&m);
    EXPECT_EQ(*c.moved, 3);
    EXPECT_EQ(*c.kept, 0);
    *c.moved = 0;
  }
}

TEST_F(Link, EndOfInputStopsTheRun) {
  // A MODE acknowledgement with status 2 reports the end of input, whereas status 1 on the same
  // path changes nothing, as ModeEndOnTheStartPathChangesNothing shows.
  SykAck(2, 0, 0, 0, SYC_CMD_MODE, 2, 0, nullptr);
  EXPECT_EQ(syc_master.stacks[2].path.state, SYC_PATH_FIN);
  serve();  // the FLUXM that frees the flow
  EXPECT_EQ(syc_master.stacks[2].count, 0);
  // The STOP is made while the first round is being served, so it sits in the other half and the
  // kernel keeps running until the second round.
  EXPECT_EQ(syc_kernel.run, 1);
  serve();  // the STOP
  EXPECT_EQ(syc_kernel.run, 0);
}

TEST_F(Link, KindsOutOfRangeAreIgnored) {
  for (int kind : {-1, -300, 29, 40}) {
    SycMasterMsg m = request(kind, 0);
    m.cls = SYC_CLASS_CMD;
    SycMasterDispatch(&m);
    // An unchanged class shows that dispatch left the message alone, and the empty half below
    // shows that no request was made from it.
    EXPECT_EQ(m.cls, SYC_CLASS_CMD) << kind;
  }
  EXPECT_TRUE(syk_link.half[syk_link.current].empty());
}

TEST_F(Link, PathsMatchEndpointNamesAsStrings) {
  EXPECT_EQ(SycMasterNewPath(0, 2, "", "", 0, 0), -1);  // the stack holds the start path
  EXPECT_EQ(SycMasterNewPath(0, 3, "", "", 0, 0), -1);
  // Removes the start path, which is what lets a new path be opened on stack 2 below.
  EXPECT_EQ(SycMasterPopPath(2), -1);
  EXPECT_EQ(SycMasterPathCount(), -1);
  // This call and the accepted one after it differ in the first endpoint name alone, so the name
  // comparison decides the result.
  EXPECT_EQ(SycMasterNewPath(0, 2, "other", "", 0, 0), -1);
  EXPECT_EQ(SycMasterNewPath(0, 2, "", "", 0, 0), 0);
  EXPECT_EQ(SycMasterPathCount(), 1);
}

TEST_F(Link, PurgePausesAndResumesAround) {
  SycMasterCommand('<', 2, 0, 0, 0, 0, 0, 0);
  serve();
  // One round serves three requests in order: the pause reaches the sink as 202, the purge runs
  // from the last set to the first, and the resume reaches the sink as 203.
  EXPECT_EQ(codes(), (std::vector<int>{202, 206, 106, 6, 203}));
  EXPECT_EQ(syc_master.stacks[2].path.state, SYC_PATH_BASE);
  EXPECT_EQ(syc_master.stacks[2].path.mode, SYC_PMODE_STANDARD);
}

TEST_F(Link, PauseWhilePausedSendsNothing) {
  SycMasterCommand('>', 2, 0, 0, 0, 0, 0, 0);
  SycMasterCommand('>', 2, 0, 0, 0, 0, 0, 0);
  serve();
  SycMasterCommand('?', 2, 0, 0, 0, 0, 0, 0);
  SycMasterCommand('?', 2, 0, 0, 0, 0, 0, 0);
  serve();
  // Two pause commands give a single 202, whereas each of the two resume commands gives its own
  // 203.
  EXPECT_EQ(codes(), (std::vector<int>{202, 203, 203}));
}

// What the master queued for the kernel since the last service.
std::vector<SycMasterMsg> queued() { return syk_link.half[syk_link.current]; }

// A task command as SycCommand hands it over: routed back to the kernel,
// answer wanted.
SycMasterMsg task_command(int kind, int value) {
  SycMasterMsg m{};
  m.length = SYC_MSG_HEADER;
  m.kind = static_cast<int16_t>(kind);
  m.value = static_cast<int16_t>(value);
  m.answer = 1;
  return m;
}

TEST_F(Link, AcknowledgementClassesReachTheMaster) {
  struct Case {
    int cls;
    const char* traced;
  };
  // Only RAK keeps its own name in the trace; the other classes are shown as ACK, which tells that
  // they were handled as acknowledgements even when they arrived as requests or commands.
  const Case cases[] = {{SYC_CLASS_RAK, " RAK PAUSE"}, {SYC_CLASS_ACK, " ACK PAUSE"},
                        {SYC_CLASS_RQT, " ACK PAUSE"}, {SYC_CLASS_CMD, " ACK PAUSE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.traced);
    SycMasterMsg m = request(SYC_CMD_PAUSE, 7);
    m.cls = static_cast<int16_t>(c.cls);
    m.path = -2;
    std::string text;
    {
      testsup::MessageCapture capture;
      syc_msg.master_trace = 6;
      SykAckToMaster(&m);
      syc_msg.master_trace = 0;
      text = capture.text();
    }
    // The class name is searched from the kernel-to-master line onwards, so a match in earlier
    // trace text does not count.
    const size_t at = text.find("Syc>Mast");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(c.traced, at), std::string::npos) << text;
    // Handled as an acknowledgement: no PAUSE request is made of it.
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(syc_master.stacks[2].path.paused, 0);
  }
}

TEST_F(Link, TaskMemoIsRefusedInEveryState) {
  for (int state = SYC_PATH_INIT; state < SYC_PATH_STATES; ++state) {
    SCOPED_TRACE(state);
    // Starts each state with an empty current half, so that the single answer expected below
    // belongs to this pass.
    SykSwapRequests();
    syc_master.stacks[2].path.state = state;
    SycMasterMsg m = task_command(SYC_CMD_MEMO, 0);
    testsup::MessageCapture capture;
    SykCmdToMaster(&tasks[1], &m);
    EXPECT_NE(capture.text().find("SYCMASTER - requete/ack erronee"), std::string::npos);
    const std::vector<SycMasterMsg> answers = queued();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].cls, SYC_CLASS_RAK);
    EXPECT_EQ(answers[0].kind, SYC_CMD_MEMO);
    EXPECT_EQ(answers[0].status, SYC_MSG_NO_IRQ);
    // Taken from the sending task, tasks[1], since the command itself left the field at 0.
    EXPECT_EQ(answers[0].set, 1);
    EXPECT_EQ(syc_master.stacks[2].path.state, state);
  }
}

// A parameter command's PARAM is acknowledged while the replay waits for its
// mark: a good acknowledgement is no error, a failed one still is.
TEST_F(Link, ParamAcknowledgementsDuringAReplay) {
  const std::string error = "SYCMASTER - requete/ack erronee";
  for (int status : {SYC_MSG_OK, SYC_MSG_ECHEC}) {
    for (int state : {SYC_PATH_REPLAY_1, SYC_PATH_SPELL_1, SYC_PATH_REPLAY_2, SYC_PATH_SPELL_2}) {
      SCOPED_TRACE(std::to_string(status) + " in state " + std::to_string(state));
      syc_master.stacks[2].path.state = state;
      SycMasterMsg m = request(SYC_CMD_PARAM, 5);
      m.cls = SYC_CLASS_ACK;
      m.status = static_cast<int16_t>(status);
      testsup::MessageCapture capture;
      SycMasterDispatch(&m);
      // The two conditions must agree: the error text appears for the failed status and is absent
      // for SYC_MSG_OK, in each of the four replay states.
      EXPECT_EQ(capture.text().find(error) != std::string::npos, status != SYC_MSG_OK) << capture.text();
      EXPECT_EQ(syc_master.stacks[2].path.state, state);
    }
  }
}

TEST_F(Link, ModeEndOnTheStartPathChangesNothing) {
  // Status 1 instead of the 2 that ends the input: the path stays in place, nothing is queued and
  // the run continues.
  SykAck(2, 0, 0, 0, SYC_CMD_MODE, 1, 0, nullptr);
  const SycPath& path = syc_master.stacks[2].path;
  EXPECT_EQ(path.state, SYC_PATH_BASE);
  EXPECT_EQ(path.mode, SYC_PMODE_STANDARD);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(syc_master.stacks[2].count, 1);
  EXPECT_EQ(syc_kernel.run, 1);
}

TEST_F(Link, SwitchSignalsPairByValue) {
  const SycPath& path = syc_master.stacks[2].path;
  // No stored signal, then a stored signal of another value: status -3.
  for (int stored : {-1, 5}) {
    SCOPED_TRACE(stored);
    SykSwapRequests();
    if (stored >= 0) {
      SycMasterMsg first = task_command(SYC_CMD_SWITCH1, stored);
      SykCmdToMaster(&tasks[0], &first);
      EXPECT_TRUE(queued().empty()) << "a stored signal is not answered yet";
    }
    // The value 6 differs from the stored 5, so even with a signal waiting there is no pair.
    SycMasterMsg second = task_command(SYC_CMD_SWITCH2, 6);
    SykCmdToMaster(&tasks[2], &second);
    const std::vector<SycMasterMsg> answers = queued();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, SYC_CMD_SWITCH2);
    EXPECT_EQ(answers[0].status, SYC_MSG_PENDING);
    // A refused SWITCH2 does not use up the stored signal: the state stays 1 and the sender of the
    // 5 is still waiting.
    EXPECT_EQ(path.switch_state, stored >= 0 ? 1 : 0);
  }
  // A second SWITCH1 while one is stored is refused the same way.
  SykSwapRequests();
  SycMasterMsg again = task_command(SYC_CMD_SWITCH1, 9);
  SykCmdToMaster(&tasks[1], &again);
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].status, SYC_MSG_PENDING);
  // The matching SWITCH2: a FLUSW request with the stored payload, then both
  // senders answered with status 0.
  SykSwapRequests();
  SycMasterMsg match = task_command(SYC_CMD_SWITCH2, 5);
  SykCmdToMaster(&tasks[2], &match);
  const std::vector<SycMasterMsg> out = queued();
  // The order matters: the flow switch is requested before either sender is released by its
  // answer.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].cls, SYC_CLASS_RQT);
  EXPECT_EQ(out[0].kind, SYC_CMD_FLUSW);
  EXPECT_EQ(out[1].kind, SYC_CMD_SWITCH2);
  EXPECT_EQ(out[1].status, SYC_MSG_OK);
  EXPECT_EQ(out[1].set, 2);
  EXPECT_EQ(out[2].kind, SYC_CMD_SWITCH1);
  EXPECT_EQ(out[2].status, SYC_MSG_OK);
  // The SWITCH1 answer goes to set 0, which sent the 5. The refused attempt from tasks[1] did not
  // take its place.
  EXPECT_EQ(out[2].set, 0);
  EXPECT_EQ(path.switch_state, 2);
}

TEST_F(Link, SwitchSignalKeepsAtMostItsPayloadRoom) {
  SycMasterMsg m = task_command(SYC_CMD_SWITCH1, 1);
  memset(m.payload, 0x5A, SYC_MSG_PAYLOAD);
  // Claims the largest message, so the stored copy has to be cut to its own room instead of
  // trusting the length it was given.
  m.length = SYC_MSG_MAX;
  SykCmdToMaster(&tasks[0], &m);
  EXPECT_EQ(syc_master.stacks[2].path.stored.length, SYC_SWITCH_MAX);
}

// Every command character on the start path in BASE: its trace, and the
// requests it makes (kind, and sub-code and value of a PARAM).
TEST_F(Link, CommandCharactersMakeTheirRequests) {
  struct Case {
    int c, value;
    const char* trace;
    std::vector<int> kinds;
    int sub, param;  // of the PARAM request, when there is one
  };
  // Short names keep the table readable. P, A, K is the usual run for a parameter change: pause,
  // new value, then the mark at which the replay resumes.
  const int P = SYC_CMD_PAUSE, R = SYC_CMD_REPRISE, A = SYC_CMD_PARAM, K = SYC_CMD_MARK;
  // The value column shows how the argument is used. The std commands send 0 although given 7, '='
  // turns 7 into -10, 'A' passes 7 through, and 'p' keeps the low 16 bits: 70000 becomes 4464.
  const Case cases[] = {
      {27, 0, "CMD\tfin generale\n", {SYC_CMD_STOP}, 0, 0},
      {31, 0, "CMD\tSynchro\n", {SYC_CMD_SYNCHRO}, 0, 0},
      {'!', 0, "CMD\tfin de client - ignoree\n", {}, 0, 0},
      {'"', 0, "CMD\tguide (non-facilite)\n", {}, 0, 0},
      {'*', 0, "CMD\tgain std - ignoree\n", {}, 0, 0},
      {'M', 0, "CMD\tavance - ignoree\n", {}, 0, 0},
      {'s', 0, "CMD\tretour  rapide - ignoree\n", {}, 0, 0},
      {'t', 0, "CMD\tavance rapide - ignoree\n", {}, 0, 0},
      {'/', 7, "CMD\tpitch std\n", {P, A, K}, MOD_PITCH, 0},
      {'5', 7, "CMD\tvitesse std\n", {P, A, K}, MOD_DUREE, 0},
      {'=', 7, "CMD\t-gain\n", {P, A, K}, MOD_VOLUM, -10},
      {'A', 7, "CMD\t+gain\n", {P, A, K}, MOD_VOLUM, 7},
      {'H', -5, "CMD\t+pitch\n", {P, A, K}, MOD_PITCH, -5},
      {'I', 7, "CMD\t+vitesse\n", {P, A, K}, MOD_DUREE, -10},
      {'P', 7, "CMD\t-pitch\n", {P, A, K}, MOD_PITCH, -10},
      {'Q', 7, "CMD\t-vitesse\n", {P, A, K}, MOD_DUREE, 7},
      {'p', 70000, "CMD\tabspitch\n", {P, A, K}, 18, 70000 - 65536},  // a signed 16-bit value
      {'v', 90, "CMD\tabsspeed\n", {P, A, K}, 16, 90},
      {'w', 150, "CMD\tabsspeed\n", {P, A, K}, 17, 150},
      {'<', 0, "CMD\tpurge\n", {P, SYC_CMD_PURGE, R}, 0, 0},
      {'>', 0, "CMD\tpause\n", {P}, 0, 0},
      {'?', 0, "CMD\treprise\n", {R}, 0, 0},
      {'K', 0, "CMD\tretour\n", {P, K}, 0, 0},
      {'@', 0, "CMD\tepellation\n", {P, K}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    // Reopening brings back the start path in BASE and an empty queue. A case such as '>' leaves
    // the path paused, which would change what the next command sends.
    ASSERT_EQ(SykLinkOpen(), 1);
    std::string text;
    {
      testsup::MessageCapture capture;
      // Tracing is on for this one command, so the captured text belongs to it.
      syc_msg.master_trace = 1;
      SycMasterCommand(c.c, 2, 0, 0, 0, 0, 0, c.value);
      syc_msg.master_trace = 0;
      text = capture.text();
    }
    EXPECT_NE(text.find(c.trace), std::string::npos) << text;
    std::vector<int> kinds;
    for (const SycMasterMsg& m : queued()) {
      kinds.push_back(m.kind);
      EXPECT_EQ(m.cls, SYC_CLASS_RQT);
      if (m.kind == SYC_CMD_PARAM) {
        EXPECT_EQ(m.length, SYC_MSG_HEADER + 4);
        int16_t block[2];
        memcpy(block, m.payload, 4);
        EXPECT_EQ(block[0], c.sub);
        EXPECT_EQ(block[1], c.param);
      }
      if (m.kind == SYC_CMD_SYNCHRO) {
        EXPECT_EQ(m.length, SYC_MSG_HEADER + 12);
      }
    }
    // Compares the order as well as the kinds, so a REPRISE sent ahead of its PURGE would fail.
    EXPECT_EQ(kinds, c.kinds);
  }
  // The trace steps act at once, by one.
  ASSERT_EQ(SykLinkOpen(), 1);
  // The checks below expect exact levels, 1 after a step up and 0 after the step back, so both
  // start from 0.
  syc_msg.kernel_trace = syc_msg.master_trace = 0;
  SycMasterCommand('z', 2, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(syc_msg.kernel_trace, 1);
  SycMasterCommand('{', 2, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(syc_msg.kernel_trace, 0);
  SycMasterCommand('|', 2, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(syc_msg.master_trace, 1);
  SycMasterCommand('}', 2, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(syc_msg.master_trace, 0);
  syc_msg.kernel_trace = syc_msg.master_trace = 0;
}

TEST_F(Link, EscapeStopsTheRunInEveryState) {
  for (int state = SYC_PATH_INIT; state < SYC_PATH_STATES; ++state) {
    SCOPED_TRACE(state);
    ASSERT_EQ(SykLinkOpen(), 1);
    // The state is forced after reopening, because SykLinkOpen would put the path back to its
    // starting state.
    syc_master.stacks[2].path.state = state;
    SycMasterCommand(27, 2, 0, 0, 0, 0, 0, 0);
    std::vector<int> kinds;
    for (const SycMasterMsg& m : queued()) kinds.push_back(m.kind);
    // Exactly one request: no pause or mark goes ahead of the STOP, whatever the path was doing.
    EXPECT_EQ(kinds, std::vector<int>{SYC_CMD_STOP});
  }
}

TEST_F(Link, EndOfInputWithADescriptorSideLineKeepsRunning) {
  // A duplicate gives the link a descriptor of its own to close, so standard error stays open for
  // the rest of the test program.
  syc_kernel.side_u.fd = dup(2);  // closed with the link
  SykAck(2, 0, 0, 0, SYC_CMD_MODE, 2, 0, nullptr);
  serve();  // the FLUXM that frees the flow
  EXPECT_EQ(syc_master.stacks[2].count, 0);
  EXPECT_EQ(SycMasterPathCount(), 0);
  // This is the round in which EndOfInputStopsTheRun meets its STOP. It is run here as well to
  // show that none was queued.
  serve();
  EXPECT_EQ(syc_kernel.run, 1) << "no STOP: the client side may open a new path";
}
}  // namespace

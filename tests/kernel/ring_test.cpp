// Ring buffers between tasks: capacity, water marks, flow commands, payload
// ownership, and the acquired blocks of SycTake and SycTrunc.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "item_files.h"
#include "kernel/item_stream.h"
#include "kernel/ring.h"

using testsup::closed_task;

namespace {

// One command caught by syc_command_hook. The message is copied, so a test can still read it after
// the kernel call has returned; the task stays a pointer and is compared by address.
struct Sent {
  const SycTask* task;
  SycMasterMsg msg;
};
std::vector<Sent> sent;
void record(SycTask* task, SycMasterMsg* msg) { sent.push_back({task, *msg}); }

struct Flow {
  int32_t go_state;
  int16_t all_upstream, step_back, set, channel, index;
};
// Decodes the 14-byte flow payload by fixed offsets: a 32-bit go_state at 0, then five 16-bit
// fields at 4, 6, 8, 10 and 12. The memcpy calls keep this independent of the payload's alignment
// and of any padding in Flow.
Flow flow_of(const SycMasterMsg& m) {
  Flow f;
  memcpy(&f.go_state, m.payload, 4);
  memcpy(&f.all_upstream, m.payload + 4, 2);
  memcpy(&f.step_back, m.payload + 6, 2);
  memcpy(&f.set, m.payload + 8, 2);
  memcpy(&f.channel, m.payload + 10, 2);
  memcpy(&f.index, m.payload + 12, 2);
  return f;
}

// A writer and a reader sharing one ring, as the start-up wires them.
struct RingTest : ::testing::Test {
  SycTask writer = closed_task(SYC_ITF_NULL, SYC_ITF_BUFT);
  SycTask reader = closed_task(SYC_ITF_BUFT, SYC_ITF_NULL);
  void SetUp() override {
    SycMessageReset();
    SycStreamReset();
    sent.clear();
    syc_command_hook = record;
    writer.set = reader.set = SYC_SET_SYN;
    writer.index = 2;
    reader.index = 3;
    // Opening the reader's input creates the ring, so this must come before the writer can borrow
    // the handle. The writer is never opened itself: out_state is set by hand, and the reader
    // alone closes the ring.
    ASSERT_EQ(SykOpenIn(&reader, nullptr), 1);
    writer.out_handle = reader.in_handle;
    writer.out_state = 0;
  }
  void TearDown() override {
    SykCloseIn(&reader);  // the reader frees the ring and what it still holds
    syc_command_hook = nullptr;
    SycMessageReset();
  }
  // An inline item has no payload bytes, so a successful put answers 8. Items with a payload
  // answer 8 plus their length, such as 13 for 5 bytes.
  int put_value(int v) {
    SycItem item = item_inline(SYC_SIL, static_cast<uint32_t>(v));
    return SycPut(&writer, &item);
  }
};

TEST(Ring, CountsWaterMarksAndWrapsAround) {
  SykBuft* ring = SykBuftNew();
  ASSERT_NE(ring, nullptr);
  SycItem out;
  EXPECT_EQ(SykBuftGet(ring, &out), 1);
  EXPECT_EQ(out.type, SYC_NULL);
  EXPECT_EQ(out.data, 0u);
  // Move the positions near the end so the queue wraps.
  for (int i = 0; i < 1700; ++i) {
    // Putting and getting in pairs keeps the count at 0 or 1 while both positions advance by 1700.
    // The fill of 1799 items below then has to run past the end of the slots.
    ASSERT_EQ(SykBuftPut(ring, item_inline(SYC_SIL, i)), 0);
    ASSERT_EQ(SykBuftGet(ring, &out), 1);
  }
  for (int i = 0; i < SYC_GO_MAX_ITEM; ++i)
    ASSERT_EQ(SykBuftPut(ring, item_inline(SYC_SIL, i)), i + 1 >= SYC_BUFT_HIGH ? 1 : 0);
  EXPECT_EQ(SykBuftCount(ring), 1799);
  // The count stands at SYC_GO_MAX_ITEM, so this put is refused with -1 instead of overwriting the
  // oldest item.
  EXPECT_EQ(SykBuftPut(ring, item_inline(SYC_SIL, 0)), -1);
  for (int i = 0; i < SYC_GO_MAX_ITEM; ++i) {
    // Items left after this get. With a low mark of 300, i = 1498 leaves 300 and answers 0, while
    // i = 1499 leaves 299 and answers 1.
    int remaining = SYC_GO_MAX_ITEM - i - 1;
    ASSERT_EQ(SykBuftGet(ring, &out), remaining < SYC_BUFT_LOW ? 1 : 0);
    ASSERT_EQ(item_value(out), static_cast<uint32_t>(i));
    // The item just taken stays reachable through SykBuftLast after the get has moved on.
    ASSERT_EQ(SykBuftLast(ring)->data, out.data);
  }
  EXPECT_EQ(SykBuftCount(ring), 0);
  // Queued payloads are freed with the ring.
  SykBuftPut(ring, SycItem{SYC_TXT, 3, reinterpret_cast<uintptr_t>(strdup("abc"))});
  SykBuftFree(ring);
}

TEST_F(RingTest, NoReaderHighWaterSendsOneFlowCommandAndTheRingFills) {
  testsup::MessageCapture messages;
  for (int i = 1; i < SYC_BUFT_HIGH; ++i) ASSERT_EQ(put_value(i), 8);
  EXPECT_TRUE(sent.empty());
  // This put brings the count to the high mark. It still succeeds, but it also moves the writer to
  // SYC_GO_FULL and sends the flow command checked below.
  EXPECT_EQ(put_value(SYC_BUFT_HIGH), 8);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(writer.go_state, SYC_GO_FULL);
  const SycMasterMsg& m = sent[0].msg;
  EXPECT_EQ(sent[0].task, &writer);
  EXPECT_EQ(m.length, 56);
  EXPECT_EQ(m.cls, SYC_CLASS_CMD);
  EXPECT_EQ(m.kind, SYC_CMD_SMOD);
  EXPECT_EQ(m.value, 0);
  EXPECT_EQ(m.answer, 0);
  Flow f = flow_of(m);
  EXPECT_EQ(f.go_state, 2);
  EXPECT_EQ(f.all_upstream, 0);
  EXPECT_EQ(f.step_back, 0);
  EXPECT_EQ(f.set, SYC_SET_SYN);
  EXPECT_EQ(f.channel, 0);
  // Set and index identify the sender: 2 is the index SetUp gave the writer.
  EXPECT_EQ(f.index, 2);
  // Nothing reads, so these puts bring the total to SYC_BUFT_SLOTS - 1, the most the ring holds.
  // The writer is already full and sends no second command.
  for (int i = SYC_BUFT_HIGH + 1; i < SYC_BUFT_SLOTS; ++i) ASSERT_EQ(put_value(i), 8);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(writer.status, 0);
  // The 1800th put finds the ring full; its payload does not leak.
  SycItem last{SYC_TXT, 4, 0};
  ASSERT_EQ(SycTake(&writer, &last), 4);
  EXPECT_EQ(SycPut(&writer, &last), -1);
  // A failed put of an acquired block still consumes it and clears the item, so the caller must
  // not use or free the block afterwards.
  EXPECT_EQ(last.data, 0u);
  EXPECT_EQ(writer.status, SYC_ERR_OUTPUT);
  EXPECT_NE(messages.text().find("-> full buffer in SycPut()/SYC_ITF_BUFT. Increase "
                                 "SYC_GO_MAX_ITEM value ( greater than 1799) in "
                                 "global/syc/sykimpl\n"),
            std::string::npos)
      << messages.text();
}

// A reader's process step for the test below: takes every queued value.
std::vector<uint32_t> taken;
// Runs until SycGet hands out SYC_NULL, which is what an empty ring gives, so one call drains
// whatever is queued at that moment.
int take_all(SycTask* t) {
  for (SycItem item = SycGet(t); item.type != SYC_NULL; item = SycGet(t)) taken.push_back(item_value(item));
  return 0;
}

TEST_F(RingTest, OneStepPuttingMoreThanARingHoldsLetsTheNextTaskTakeWhatIsQueued) {
  testsup::MessageCapture messages;
  taken.clear();
  // With a next task and its step wired in, a writer that runs out of room can have the queue
  // drained in the middle of its own step instead of failing with SYC_ERR_OUTPUT.
  writer.next_task = &reader;
  writer.next_run = take_all;
  const int n = 3 * SYC_BUFT_SLOTS + 7;
  for (int i = 0; i < n; ++i) ASSERT_EQ(put_value(i), 8) << i << messages.text();
  // The values queued since the last drain inside a put are still in the ring, so one more pass is
  // needed before counting.
  take_all(&reader);
  ASSERT_EQ(static_cast<int>(taken.size()), n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(taken[i], static_cast<uint32_t>(i));
  EXPECT_EQ(writer.status, 0);
  EXPECT_EQ(messages.text().find("full buffer"), std::string::npos) << messages.text();
}

TEST_F(RingTest, PayloadsMoveByOwnershipOrByCopy) {
  char text[] = "hello";
  SycItem copied{SYC_TXT, 5, reinterpret_cast<uintptr_t>(text)};
  // The positive length marks bytes that belong to the caller, here a stack array, so the ring
  // takes a copy: 8 + 5 = 13.
  EXPECT_EQ(SycPut(&writer, &copied), 13);
  EXPECT_EQ(copied.length, 5) << "the caller keeps its bytes";
  SycItem owned{SYC_TXT, 3, 0};
  ASSERT_EQ(SycTake(&writer, &owned), 3);
  memcpy(item_ptr(owned), "abc", 3);
  void* block = item_ptr(owned);
  // SycTake made the length negative, which marks an acquired block. The put hands over the block
  // itself, answers 8 + 3 = 11 and empties the caller's item, leaving it no second owner.
  EXPECT_EQ(SycPut(&writer, &owned), 11);
  EXPECT_EQ(owned.length, 0);
  EXPECT_EQ(owned.data, 0u);

  SycItem a = SycGet(&reader);
  EXPECT_EQ(a.type, SYC_TXT);
  EXPECT_EQ(a.length, -5) << "a ring item comes with a negative length";
  EXPECT_EQ(a.data, 0u);
  char part[2];
  // Reading consumes "he" from the pending payload, so the SycKeep that follows can deliver just
  // the remaining 3 of 5 bytes.
  EXPECT_EQ(SycRead(&reader, part, 2), 2);
  EXPECT_EQ(SycKeep(&reader, &a), 3);
  EXPECT_EQ(std::string(static_cast<char*>(item_ptr(a)), 3), "llo");
  SycSkip(&reader, &a);

  SycItem b = SycGet(&reader);
  ASSERT_EQ(SycKeep(&reader, &b), 3);
  EXPECT_EQ(item_ptr(b), block) << "an acquired block is never copied";
  // Passing it on moves it again.
  SycTask next = closed_task(SYC_ITF_BUFT, SYC_ITF_NULL);
  // The second ring belongs to next. The reader borrows its handle for output, as the writer does
  // in SetUp, and next must close it.
  ASSERT_EQ(SykOpenIn(&next, nullptr), 1);
  reader.out_method = SYC_ITF_BUFT;
  reader.out_handle = next.in_handle;
  reader.out_state = 0;
  EXPECT_EQ(SycPut(&reader, &b), 11);
  SycItem c = SycGet(&next);
  ASSERT_EQ(SycKeep(&next, &c), 3);
  EXPECT_EQ(item_ptr(c), block);
  SycSkip(&next, &c);
  SykCloseIn(&next);
}

TEST_F(RingTest, UnreadPayloadsAreFreedByTheNextGetPurgeOrClose) {
  for (int i = 0; i < 3; ++i) {
    SycItem item{SYC_TXT, 0, 0};
    item.length = 4;
    ASSERT_EQ(SycTake(&writer, &item), 4);
    ASSERT_EQ(SycPut(&writer, &item), 12);
  }
  SycItem fin = item_inline(SYC_FIN, SYC_END_USER);
  ASSERT_EQ(SycPut(&writer, &fin), 8);
  ASSERT_EQ(put_value(5), 8);
  EXPECT_EQ(SycGet(&reader).length, -4);
  EXPECT_EQ(SycGet(&reader).length, -4);  // frees the first one
  // At this point the second text is pending and the third is queued ahead of the SYC_FIN. The
  // purge drops these three and leaves the inline 5 as the next item.
  SycPurge(&reader, 1);                     // up to and including the SYC_FIN
  EXPECT_EQ(reader.in_pending, 0);
  SycItem after = SycGet(&reader);
  EXPECT_EQ(after.type, SYC_SIL);
  EXPECT_EQ(item_value(after), 5u);
  SycItem pending{SYC_TXT, 2, 0};
  ASSERT_EQ(SycTake(&writer, &pending), 2);
  ASSERT_EQ(SycPut(&writer, &pending), 10);
  SycGet(&reader);  // left unread: the close frees it
}

TEST_F(RingTest, EmptyRingMarksIdleAndTellsTheMasterWhenAsked) {
  EXPECT_EQ(SycGet(&reader).type, SYC_NULL);
  EXPECT_EQ(reader.idle, 1);
  EXPECT_TRUE(sent.empty());
  // Without this flag the empty read above sent nothing. With it, the reader reports both low
  // water and an empty ring.
  reader.flow_notice = 1;
  ASSERT_EQ(put_value(1), 8);
  SycItem got = SycGet(&reader);  // fewer than 300 remain: low water
  EXPECT_EQ(got.type, SYC_SIL);
  EXPECT_EQ(reader.idle, 0);
  ASSERT_EQ(sent.size(), 1u);
  Flow f = flow_of(sent[0].msg);
  // The mirror of the writer's full command: state 1 instead of 2, addressed upstream and one step
  // back from the reader, whose own index 3 is sent.
  EXPECT_EQ(f.go_state, 1);
  EXPECT_EQ(f.all_upstream, 1);
  EXPECT_EQ(f.step_back, 1);
  EXPECT_EQ(f.set, SYC_SET_SYN);
  EXPECT_EQ(f.index, 3);
  EXPECT_EQ(sent[0].msg.kind, SYC_CMD_SMOD);
  SycGet(&reader);
  EXPECT_EQ(sent.size(), 2u) << "an empty ring tells it too";
}

TEST(Acquired, TakeAndTrunc) {
  testsup::MessageCapture messages;
  SycTask t = closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
  SycItem none{SYC_TXT, 0, 0};
  // A length of 0 is refused, so there is no block to free here.
  EXPECT_EQ(SycTake(&t, &none), -1);
  struct Case {
    int n, result, length;
    bool freed;
  };
  // Lengths are negative because the block stays acquired. Cutting to 4 leaves -4, and cutting to
  // 0 frees the block. Requests outside 0 to 10, such as 11 and -1, answer -1 and leave the item
  // at -10.
  const Case cases[] = {{4, 4, -4, false}, {0, 0, 0, true}, {11, -1, -10, false},
                        {-1, -1, -10, false}, {10, 10, -10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SycItem item{SYC_TXT, 10, 0};
    ASSERT_EQ(SycTake(&t, &item), 10);
    EXPECT_EQ(item.length, -10);
    memcpy(item_ptr(item), "0123456789", 10);
    EXPECT_EQ(SycTrunc(&t, &item, c.n), c.result);
    EXPECT_EQ(item.length, c.length);
    EXPECT_EQ(item.data == 0, c.freed);
    if (!c.freed) {
      // Negating the length gives the byte count, so the surviving prefix is compared along with
      // its size.
      EXPECT_EQ(std::string(static_cast<char*>(item_ptr(item)), -item.length),
                std::string("0123456789", -c.length));
    }
    SycSkip(&t, &item);
    EXPECT_EQ(item.data, 0u);
  }
  SycItem inline_item = item_inline(SYC_SIL, 3);
  // An inline item holds its value in place of a block, so there is nothing to cut and the call is
  // refused.
  EXPECT_EQ(SycTrunc(&t, &inline_item, 0), -1);
  std::string text = messages.text();
  EXPECT_NE(text.find("-> SycTake()pour une longueur de 0.\n"), std::string::npos);
  EXPECT_NE(text.find("-> longueur incorrecte dans SycTrunc().\n"), std::string::npos);
  EXPECT_NE(text.find("-> SycTrunc() sur donnee non-Syc.\n"), std::string::npos);
}

}  // namespace

// The wait queue and the put helpers, between two tasks joined by a ring.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "item_files.h"
#include "kernel/item_stream.h"
#include "kernel/put_helpers.h"
#include "kernel/queue.h"

using testsup::closed_task;

namespace {

// upstream -> task -> downstream, as the start-up wires a set.
struct QueueTest : ::testing::Test {
  // Only the middle task has both an input and an output ring; the outer two just feed it and
  // drain it.
  SycTask up = closed_task(SYC_ITF_NULL, SYC_ITF_BUFT);
  SycTask task = closed_task(SYC_ITF_BUFT, SYC_ITF_BUFT);
  SycTask down = closed_task(SYC_ITF_BUFT, SYC_ITF_NULL);
  SycQueue queue;
  void SetUp() override {
    SycMessageReset();
    SycStreamReset();
    // The inputs are opened first because opening gives the handles that the writers' outputs are
    // pointed at below.
    ASSERT_EQ(SykOpenIn(&task, nullptr), 1);
    ASSERT_EQ(SykOpenIn(&down, nullptr), 1);
    up.out_handle = task.in_handle;
    up.out_state = 0;
    task.out_handle = down.in_handle;
    task.out_state = 0;
    queue_init(&queue);
  }
  void TearDown() override {
    // Dropped while the task is still open, as a test may end with payloads in the queue.
    queue_drop(&queue, &task);
    SykCloseIn(&task);
    SykCloseIn(&down);
  }
  void send_text(const std::string& s) {
    SycItem item{SYC_TXT, static_cast<int16_t>(s.size()), reinterpret_cast<uintptr_t>(s.data())};
    ASSERT_GT(SycPut(&up, &item), 0);
  }
  // What reached the downstream task, one line per item.
  std::vector<std::string> received() {
    std::vector<std::string> out;
    for (SycItem it = SycGet(&down); it.type != SYC_NULL; it = SycGet(&down)) {
      std::string line = std::to_string(it.type) + ":";
      if (it.length != 0) {
        std::string bytes(item_bytes(it), '\0');
        // The bytes are taken before the next SycGet(), which would discard them.
        EXPECT_EQ(SycRead(&down, bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
        line += bytes;
      } else {
        line += std::to_string(item_value(it));
      }
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(QueueTest, QueuedRingItemsFlushInOrderWithTheirPayloads) {
  send_text("one");
  send_text("two");
  SycItem sil = item_inline(SYC_SIL, 40);
  // An inline item takes 8 bytes in the ring; a payload comes on top, as in the 11 for a
  // three-letter word further down.
  ASSERT_EQ(SycPut(&up, &sil), 8);
  for (int i = 0; i < 3; ++i) {
    SycItem item = SycGet(&task);
    ASSERT_EQ(queue_in(&queue, &task, &item), 1);
  }
  EXPECT_NE(queue.head, nullptr);
  // Only the oldest item leaves; the other two must still be there for the flush.
  queue_put_one(&queue, &task);
  EXPECT_EQ(received(), (std::vector<std::string>{"1:one"}));
  queue_flush(&queue, &task);
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  EXPECT_EQ(received(), (std::vector<std::string>{"1:two", "43:40"}));
  queue_put_one(&queue, &task);  // empty: nothing happens
  EXPECT_TRUE(received().empty());
}

TEST_F(QueueTest, DropFreesQueuedPayloads) {
  // Each payload is acquired at queue_in, before the next read discards it;
  // the sanitizer build sees a leak or a double free if ownership goes wrong.
  for (const char* s : {"alpha", "beta", "gamma"}) send_text(s);
  for (int i = 0; i < 3; ++i) {
    SycItem item = SycGet(&task);
    ASSERT_EQ(queue_in(&queue, &task, &item), 1);
    EXPECT_LT(item.length, 0) << "the queued item owns its bytes";
  }
  // The payload has no closing zero, so the length is given.
  EXPECT_EQ(std::string(static_cast<char*>(item_ptr(queue.head->item)), 5), "alpha");
  queue_drop(&queue, &task);
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  // Flushing after a drop must send nothing, which shows the queue was really emptied.
  queue_flush(&queue, &task);
  EXPECT_TRUE(received().empty());
}

// queue_out() hands the cell over with its next cleared, and the caller frees it. The items are
// inline, so there is no payload to release as well.
TEST_F(QueueTest, OutDetachesTheHead) {
  EXPECT_EQ(queue_out(&queue), nullptr);
  for (int v : {1, 2}) {
    SycItem item = item_inline(SYC_SIL, v);
    ASSERT_EQ(queue_in(&queue, &task, &item), 1);
  }
  SycQueueCell* first = queue_out(&queue);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(item_value(first->item), 1u);
  EXPECT_EQ(first->next, nullptr);
  free(first);
  SycQueueCell* second = queue_out(&queue);
  EXPECT_EQ(item_value(second->item), 2u);
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  free(second);
}

TEST_F(QueueTest, PutItemAndPutMark) {
  static const char word[] = "mot";
  EXPECT_EQ(put_item(SYC_PTM_WORD, reinterpret_cast<uintptr_t>(word), 3, &task), 11);
  EXPECT_EQ(put_item(SYC_SIL, 250, 0, &task), 8);
  // put_mark() sends the counter and then moves it on, going back to 0 after SYC_MARK_LAST.
  // Starting one below the last, the three calls send 32765, 32766 and 0 and leave 1.
  int counter = SYC_MARK_LAST - 1;
  for (int i = 0; i < 3; ++i) put_mark(&task, &counter);
  EXPECT_EQ(counter, 1);
  // Starting on the last number itself, one call sends 32766 and wraps straight to 0.
  counter = SYC_MARK_LAST;
  put_mark(&task, &counter);
  EXPECT_EQ(counter, 0);
  const std::string sgm = std::to_string(SYC_SGM) + ":";
  // The mark's kind sits in the upper half of the value and its number in the lower half.
  const uint32_t phr = SGM_PHR << 16;
  EXPECT_EQ(received(), (std::vector<std::string>{
                            "64:mot", "43:250", sgm + std::to_string(phr + 32765),
                            sgm + std::to_string(phr + 32766), sgm + std::to_string(phr),
                            sgm + std::to_string(phr + 32766)}));
}

}  // namespace

// Binary item files through the task streams: writing, reading in both byte
// orders, payload handling, pipes, purges and the failures on bad input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <thread>
#include "item_files.h"
#include "kernel/item_stream.h"
#include "test_support.h"

using testsup::closed_task;
using testsup::FileItem;
using testsup::pho_payload;

namespace {

// Each test works in its own directory from temp_dir() and starts with the process-wide message
// and stream state reset, so settings such as the trace level do not have to be undone by the test
// that changed them.
struct StreamTest : ::testing::Test {
  std::string dir = testsup::temp_dir();
  void SetUp() override {
    SycMessageReset();
    SycStreamReset();
  }
  void TearDown() override { SycMessageReset(); }
  std::string file(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    testsup::write_file(path, bytes);
    return path;
  }
  // Fixtures are kept as hex text and decoded here, so comparisons with them are exact, byte for
  // byte.
  std::string hex_fixture(const char* name) {
    return testsup::hex_bytes(testsup::read_file(testsup::fixture(std::string("kernel/data/streams/") + name)));
  }
};

// Reads every item of an open input until the end of the stream, keeping
// each payload, as "type:value" or "type:<payload bytes>".
std::vector<std::string> read_all(SycTask* t) {
  std::vector<std::string> out;
  // The bound turns a stream that never reports its end into a failed comparison instead of a
  // hang.
  for (int guard = 0; guard < 100; ++guard) {
    SycItem item = SycGet(t);
    // Both type and value must match. A SYC_FIN carrying another value is an ordinary item and is
    // kept in the list.
    if (item.type == SYC_FIN && item_value(item) == SYC_END_STREAM) break;
    // SYC_NULL is what a lost or closed stream gives. It is recorded as "null", so the caller's
    // comparison fails visibly rather than seeing a shorter list.
    if (item.type == SYC_NULL) {
      out.push_back("null");
      break;
    }
    std::string line = std::to_string(item.type) + ":";
    // Tested against zero and not for being positive, because a payload already held in memory has
    // a negative length. Zero alone means the value sits in the item itself.
    if (item.length != 0) {
      // SycKeep has to come before item_ptr: until then the payload may still be in the file, with
      // no address in the item.
      EXPECT_EQ(SycKeep(t, &item), item_bytes(item));
      line += std::string(static_cast<const char*>(item_ptr(item)), item_bytes(item));
      SycSkip(t, &item);
    } else {
      line += std::to_string(item_value(item));
    }
    out.push_back(line);
  }
  return out;
}

// What read_all gives for the three_items fixtures: a silence of 120 (type 43), the text "abc"
// (type 1) and a 16-byte phoneme payload (type 40).
std::vector<std::string> three_items() {
  return {"43:120", "1:abc", "40:" + pho_payload()};
}

// The three items cover the three places a value can live: inside the item, in a buffer of the
// caller, and in a block acquired with SycTake. The file is then read back with the payloads
// treated in different ways.
TEST_F(StreamTest, WritesTheFixtureAndReadsItBackSkippingAPayload) {
  SycTask w = closed_task(SYC_ITF_NULL, SYC_ITF_SYC);
  std::string path = dir + "/out.syc";
  ASSERT_EQ(SykOpenOut(&w, path.c_str()), 1);
  SycItem sil = item_inline(SYC_SIL, 120);
  char abc[] = "abc";
  SycItem txt{SYC_TXT, 3, reinterpret_cast<uintptr_t>(abc)};
  SycItem pho{SYC_PHO, 16, 0};
  ASSERT_EQ(SycTake(&w, &pho), 16);
  memcpy(item_ptr(pho), pho_payload().data(), 16);
  // SycPut returns the size of the whole record. Type and length take 4 bytes, then comes either a
  // 4-byte value or the payload: 4 + 4 = 8 here, 4 + 3 = 7 for the text and 4 + 16 = 20 for the
  // phonemes.
  EXPECT_EQ(SycPut(&w, &sil), 8);
  EXPECT_EQ(SycPut(&w, &txt), 7);
  EXPECT_EQ(txt.length, 3) << "a caller's buffer stays the caller's";
  EXPECT_EQ(SycPut(&w, &pho), 20);
  EXPECT_EQ(pho.length, 0) << "an acquired block is consumed";
  EXPECT_EQ(w.put_count, 3);
  // The close must come before the file is read, since records may still be waiting in the output
  // block.
  SykCloseOut(&w);
  EXPECT_EQ(testsup::read_file(path), hex_fixture("three_items.hex"));

  for (int method : {SYC_ITF_SYC, SYC_ITF_NBLK}) {
    SCOPED_TRACE(method);
    SycTask r = closed_task(method, SYC_ITF_NULL);
    ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
    SycItem a = SycGet(&r);
    EXPECT_EQ(a.type, SYC_SIL);
    EXPECT_EQ(item_value(a), 120u);
    SycItem b = SycGet(&r);
    EXPECT_EQ(b.type, SYC_TXT);
    EXPECT_EQ(b.length, 3);
    // SycGet reads only the header of a payload item here: the length is known, but data stays 0
    // until the bytes are asked for.
    EXPECT_EQ(b.data, 0u);
    SycItem c = SycGet(&r);  // skips the unread "abc"
    ASSERT_EQ(c.type, SYC_PHO);
    char bytes[16];
    // A payload can be fetched in pieces. Ten of the 16 bytes come first, the request for up to
    // 100 (negative count) gives the 6 that remain, and a further read gives 0 because the payload
    // is used up, which is not an error.
    EXPECT_EQ(SycRead(&r, bytes, 10), 10);
    EXPECT_EQ(SycRead(&r, bytes + 10, -100), 6);
    EXPECT_EQ(SycRead(&r, bytes, 1), 0);
    EXPECT_EQ(std::string(bytes, 16), pho_payload());
    SycItem end = SycGet(&r);
    EXPECT_EQ(end.type, SYC_FIN);
    EXPECT_EQ(item_value(end), static_cast<uint32_t>(SYC_END_STREAM));
    EXPECT_EQ(r.status, 0);
    // The end of the stream counts as an item read, so three items make 4. The byte-order mark at
    // the head of the file is neither handed out nor counted.
    EXPECT_EQ(r.read_count, 4);
    SykCloseIn(&r);
    // An in_pending of -1 means that no input is open; 0 or more is the number of payload bytes
    // still unread.
    EXPECT_EQ(r.in_pending, -1);
    EXPECT_EQ(SycGet(&r).type, SYC_NULL);
  }
}

// The order is told by the mark that opens the file. Its type, 0x0101, reads alike both ways; its
// value is 1 in little-endian files and 0 in big-endian ones. After conversion the caller must see
// no difference.
TEST_F(StreamTest, BothByteOrdersReadAsTheSameItems) {
  for (const char* name : {"three_items.hex", "three_items_be.hex"}) {
    SCOPED_TRACE(name);
    std::string path = file("in.syc", hex_fixture(name));
    SycTask r = closed_task(SYC_ITF_SYC, SYC_ITF_NULL);
    ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
    EXPECT_EQ(read_all(&r), three_items());
    SykCloseIn(&r);
  }
  // The helper writes the same big-endian bytes as the fixture.
  std::vector<FileItem> items = {{SYC_SIL, 120, ""}, {SYC_TXT, 0, "abc"}, {SYC_PHO, 0, pho_payload()}};
  EXPECT_EQ(testsup::item_file(items, true), hex_fixture("three_items_be.hex"));
  EXPECT_EQ(testsup::item_file(items, false), hex_fixture("three_items.hex"));
}

// A big-endian payload has to be converted as a whole, so SycGet already holds it in memory.
// Whatever the caller leaves of it must be released, and the next header must still be found at
// the right place.
TEST_F(StreamTest, BigEndianPayloadsLeftUnreadOrReadInPartsAreReleased) {
  std::vector<FileItem> items = {{SYC_PHO, 0, pho_payload()}, {SYC_PHO, 0, pho_payload()},
                                 {SYC_SGM, item_subcode_value(SGM_PHR, 3), ""}};
  std::string path = file("be.syc", testsup::item_file(items, true));
  SycTask r = closed_task(SYC_ITF_SYC, SYC_ITF_NULL);
  ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
  ASSERT_EQ(SycGet(&r).type, SYC_PHO);  // held in memory, never read
  SycItem second = SycGet(&r);
  ASSERT_EQ(second.type, SYC_PHO);
  char head[4];
  ASSERT_EQ(SycRead(&r, head, 4), 4);
  // Four of the 16 bytes were taken by SycRead, so 12 are left. The item then gets length -12, the
  // sign telling that the bytes are in memory, and item_ptr starts at the fifth byte of the
  // original payload.
  ASSERT_EQ(SycKeep(&r, &second), 12) << "the unread tail moves to the front";
  EXPECT_EQ(second.length, -12);
  EXPECT_EQ(std::string(static_cast<char*>(item_ptr(second)), 12), pho_payload().substr(4));
  SycSkip(&r, &second);
  EXPECT_EQ(second.data, 0u);
  // Reading this item correctly shows that the two abandoned payloads did not shift the position
  // in the stream.
  SycItem sgm = SycGet(&r);
  EXPECT_EQ(sgm.type, SYC_SGM);
  EXPECT_EQ(item_value(sgm), item_subcode_value(SGM_PHR, 3));
  SykCloseIn(&r);
}

// With no items, the helper writes just the 8-byte mark. Running out of bytes between two records
// is a regular end, unlike running out inside one.
TEST_F(StreamTest, OnlyTheMarkIsAnEndOfStream) {
  std::string path = file("mark.syc", testsup::item_file({}));
  SycTask r = closed_task(SYC_ITF_SYC, SYC_ITF_NULL);
  ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
  SycItem end = SycGet(&r);
  EXPECT_EQ(end.type, SYC_FIN);
  EXPECT_EQ(item_value(end), static_cast<uint32_t>(SYC_END_STREAM));
  SykCloseIn(&r);
}

// An empty non-blocking input reads as its end, as a blocking one does.
TEST_F(StreamTest, EmptyNonBlockingInputEnds) {
  std::string path = file("empty.syc", "");
  SycTask r = closed_task(SYC_ITF_NBLK, SYC_ITF_NULL);
  ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
  SycItem end = SycGet(&r);
  EXPECT_EQ(end.type, SYC_FIN);
  EXPECT_EQ(item_value(end), static_cast<uint32_t>(SYC_END_STREAM));
  SykCloseIn(&r);
}

TEST_F(StreamTest, BadInputLosesTheStreamWithItsMessage) {
  struct Case {
    const char* name;
    std::string bytes;
    // A negative number means: leave the payload unread and ask for the next item, so that the
    // skip meets the missing bytes. With 0 the first SycGet is itself the call that fails.
    int read_bytes;  // bytes to fetch with SycRead after the first SycGet
    int status;
    const char* message;
  };
  // Little-endian mark: type 0x0101, length 0, value 1. The cases that start with it fail in what
  // follows, not at the opening.
  const std::string mark = testsup::hex_bytes("01 01 00 00 01 00 00 00");
  // How the bytes go wrong: "ff ff" is a length of -1; the silence 0x2b has one value byte out of
  // four; the text announces 5 bytes and has 2. In the last case the count is 3 in a 12-byte
  // payload, although two segments alone need 16 (see pho_length). The same short text gives
  // SYC_ERR_DATA when read and SYC_ERR_INPUT when skipped.
  const Case cases[] = {
      {"negative length", mark + testsup::hex_bytes("01 00 ff ff"), 0, SYC_ERR_INPUT,
       "-> item monstrueux sur stream d'entree.\n"},
      {"value cut short", mark + testsup::hex_bytes("2b 00 00 00 78"), 0, SYC_ERR_INPUT,
       "-> fin d'entree en cours de lecture d'item.\n"},
      {"payload cut short", mark + testsup::hex_bytes("01 00 05 00 61 62"), 5, SYC_ERR_DATA,
       "-> fin d'entree inattendue.\n"},
      {"payload cut short, then skipped", mark + testsup::hex_bytes("01 00 05 00 61 62"), -1,
       SYC_ERR_INPUT, "-> fin d'entree en cours de lecture d'item.\n"},
      // Big-endian: a phoneme count that disagrees with the payload length.
      {"big-endian count beyond the payload",
       testsup::hex_bytes("01 01 00 00 00 00 00 00 00 28 00 0c 00 03 61 20 00 78 00 00 28 05 00 00"), 0,
       SYC_ERR_DATA, "-> item monstrueux sur stream d'entree.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captured anew for each case, so a message left by an earlier one cannot satisfy the check.
    testsup::MessageCapture messages;
    std::string path = file("bad.syc", c.bytes);
    SycTask r = closed_task(SYC_ITF_NBLK, SYC_ITF_NULL);
    ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
    SycItem first = SycGet(&r);
    if (c.read_bytes > 0) {
      char buffer[16];
      // The two bytes that do exist are not reported as a partial read: the result is -1 for the
      // whole request.
      EXPECT_EQ(SycRead(&r, buffer, c.read_bytes), -1);
    } else if (c.read_bytes < 0) {
      EXPECT_EQ(first.type, SYC_TXT);
      EXPECT_EQ(SycGet(&r).type, SYC_NULL);
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(messages.text().find(c.message), std::string::npos) << messages.text();
    // A frozen stream gives nothing more.
    EXPECT_EQ(SycGet(&r).type, SYC_NULL);
    char buffer[4];
    EXPECT_EQ(SycRead(&r, buffer, 4), -1);
    SykCloseIn(&r);
  }
}

// A pipe cannot seek: a payload left unread is read and dropped, and a deep
// purge drops everything up to the end.
TEST_F(StreamTest, PipeInputSkipsAndPurgesByReading) {
  std::string big(3000, 'x');
  std::vector<FileItem> items = {{SYC_TXT, 0, big}, {SYC_SIL, 7, ""}, {SYC_TXT, 0, "tail"},
                                 {SYC_SIL, 9, ""}};
  std::string bytes = testsup::item_file(items);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Writing from a second thread keeps the test from blocking if the pipe holds less than the
  // whole stream. Closing the write end matters too: without it the reader would wait for more
  // instead of seeing the end.
  std::thread writer([&] {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
  });
  std::string name = "/dev/fd/" + std::to_string(fds[0]);
  SycTask r = closed_task(SYC_ITF_SYC, SYC_ITF_NULL);
  ASSERT_EQ(SykOpenIn(&r, name.c_str()), 1);
  // The opened input has its own descriptor, so this one can go, but only after SykOpenIn, because
  // the path names it.
  close(fds[0]);
  ASSERT_EQ(SycGet(&r).length, 3000);
  SycItem sil = SycGet(&r);
  EXPECT_EQ(sil.type, SYC_SIL);
  EXPECT_EQ(item_value(sil), 7u);
  SycItem tail = SycGet(&r);
  EXPECT_EQ(tail.type, SYC_TXT);
  // Called with the payload "tail" still unread: those 4 bytes and the silence of 9 behind them
  // are both dropped, and reaching the end this way leaves the status at 0.
  SycPurge(&r, 3);
  EXPECT_EQ(r.status, 0);
  SycItem end = SycGet(&r);
  EXPECT_EQ(end.type, SYC_FIN);
  EXPECT_EQ(item_value(end), static_cast<uint32_t>(SYC_END_STREAM));
  SykCloseIn(&r);
  // The thread uses bytes and fds by reference, so it must finish before they go out of scope.
  writer.join();
}

TEST_F(StreamTest, PurgeOfAFileDropsTheRest) {
  std::vector<FileItem> items = {{SYC_SIL, 1, ""}, {SYC_TXT, 0, "abc"}, {SYC_SIL, 2, ""},
                                 {SYC_PURGE, 0, ""}, {SYC_SIL, 3, ""}};
  std::string path = file("purge.syc", testsup::item_file(items));
  struct Case {
    // The same depth acts differently by method. At depth 2 the blocking input drops only the
    // pending "abc" and goes on with silence 2, while the non-blocking one also drops items
    // through SYC_PURGE and goes on with silence 3.
    int method, depth;
    int next_type;    // the item read after the purge
    uint32_t value;
  };
  const Case cases[] = {
      {SYC_ITF_SYC, 2, SYC_SIL, 2},  // a file below depth 3: only the payload goes
      {SYC_ITF_SYC, 3, SYC_FIN, SYC_END_STREAM},
      {SYC_ITF_NBLK, 1, SYC_SIL, 2},
      {SYC_ITF_NBLK, 2, SYC_SIL, 3},  // read off up to and including SYC_PURGE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " depth " << c.depth);
    SycTask r = closed_task(c.method, SYC_ITF_NULL);
    ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
    ASSERT_EQ(SycGet(&r).type, SYC_SIL);
    ASSERT_EQ(SycGet(&r).type, SYC_TXT);
    SycPurge(&r, c.depth);
    // Zero, not -1: the unread payload is gone but the input is still open.
    EXPECT_EQ(r.in_pending, 0);
    SycItem next = SycGet(&r);
    EXPECT_EQ(next.type, c.next_type);
    EXPECT_EQ(item_value(next), c.value);
    SykCloseIn(&r);
  }
}

TEST_F(StreamTest, OpeningFailuresAndDoubleOpens) {
  testsup::MessageCapture messages;
  // One task serves all the attempts, which also checks that a failed opening leaves it usable for
  // the next.
  SycTask r = closed_task(SYC_ITF_SYC, SYC_ITF_SYC);
  EXPECT_EQ(SykOpenIn(&r, (dir + "/absent.syc").c_str()), 0);
  EXPECT_EQ(r.in_pending, -1);
  EXPECT_EQ(SykOpenOut(&r, (dir + "/no/such/folder.syc").c_str()), 0);
  // An unknown method is refused whatever the path; the number comes back in the message.
  r.in_method = 7;
  EXPECT_EQ(SykOpenIn(&r, "x"), 0);
  std::string path = file("mark.syc", testsup::item_file({}));
  r.in_method = SYC_ITF_SYC;
  ASSERT_EQ(SykOpenIn(&r, path.c_str()), 1);
  // A task has one input at a time, so a second opening is refused until SykCloseIn.
  EXPECT_EQ(SykOpenIn(&r, path.c_str()), 0);
  SykCloseIn(&r);
  SykCloseIn(&r);  // closing twice is harmless
  std::string text = messages.text();
  for (const char* m : {"-> impossible to open  ", "-> impossible d'ouvrir la sortie ",
                        "-> erreur interne, methode de transfert inconnue (7).\n",
                        "-> try to open ( \""}) {
    EXPECT_NE(text.find(m), std::string::npos) << m;
  }
}

// Records gather in a block: a flush, the end of a turn, a full block and
// the close each hand what was put to the file, so a reader never waits for
// the end of the run.
TEST_F(StreamTest, OutputReachesTheFileAtEachFlushAndFullBlock) {
  SycTask w = closed_task(SYC_ITF_NULL, SYC_ITF_SYC);
  std::string path = dir + "/blocks.syc";
  ASSERT_EQ(SykOpenOut(&w, path.c_str()), 1);
  // The opening already puts the mark in the file. Its size is measured, and the sizes below count
  // from there.
  const size_t mark = testsup::read_file(path).size();
  SycItem sil = item_inline(SYC_SIL, 120);
  ASSERT_EQ(SycPut(&w, &sil), 8);
  SycFlush(&w);
  EXPECT_EQ(testsup::read_file(path).size(), mark + 8) << "a flush writes";
  ASSERT_EQ(SycPut(&w, &sil), 8);
  SykFlushOut(&w);
  EXPECT_EQ(testsup::read_file(path).size(), mark + 16) << "the end of a turn writes";
  std::string big(30000, 'x');
  SycItem txt{SYC_TXT, 30000, reinterpret_cast<uintptr_t>(big.data())};
  // Each put returns 30004 once the record is accepted, which does not mean written: after the
  // third, two records are in the file and the last stays in the block until the close.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(SycPut(&w, &txt), 30004);
  EXPECT_EQ(testsup::read_file(path).size(), mark + 16 + 2 * 30004) << "a full block is written";
  SykCloseOut(&w);
  EXPECT_EQ(testsup::read_file(path).size(), mark + 16 + 3 * 30004);
  EXPECT_EQ(w.status, 0);
}

TEST_F(StreamTest, PutRefusalsAndDroppedItems) {
  testsup::MessageCapture messages;
  SycTask w = closed_task(SYC_ITF_NULL, SYC_ITF_SYC);
  std::string path = dir + "/put.syc";
  ASSERT_EQ(SykOpenOut(&w, path.c_str()), 1);
  // A null pointer is not even counted. SYC_NOP and SYC_NULL give 0 as well and write nothing, but
  // they do count, hence the put_count of 2.
  EXPECT_EQ(SycPut(&w, nullptr), 0);
  SycItem nop = item_inline(SYC_NOP, 5);
  EXPECT_EQ(SycPut(&w, &nop), 0);
  SycItem null_item{SYC_NULL, 0, 0};
  EXPECT_EQ(SycPut(&w, &null_item), 0);
  EXPECT_EQ(w.put_count, 2);
  // SYC_NOP with an acquired block: nothing is written, yet the block is released, so the caller
  // must not use it again.
  SycItem dropped{SYC_NOP, 4, 0};
  ASSERT_EQ(SycTake(&w, &dropped), 4);
  EXPECT_EQ(SycPut(&w, &dropped), 4) << "a dropped item reports its absolute length";
  EXPECT_EQ(dropped.data, 0u);
  // A length of 5 with no address behind it is a caller's error. It sets the status and freezes
  // the output for the puts that follow.
  SycItem unowned{SYC_TXT, 5, 0};
  EXPECT_EQ(SycPut(&w, &unowned), -1);
  EXPECT_EQ(w.status, SYC_ERR_INTERNAL);
  // A frozen output refuses, and still frees an acquired block.
  SycItem owned{SYC_TXT, 6, 0};
  ASSERT_EQ(SycTake(&w, &owned), 6);
  EXPECT_EQ(SycPut(&w, &owned), -1);
  EXPECT_EQ(owned.length, 0);
  EXPECT_EQ(owned.data, 0u);
  SykCloseOut(&w);
  // After all these puts the file still holds nothing but the mark.
  EXPECT_EQ(testsup::read_file(path), testsup::item_file({}));
  EXPECT_NE(messages.text().find("-> transmission de donnees non acquises dans SycPut().\n"),
            std::string::npos);

  // Nothing opened, or method null: counted and dropped.
  SycTask n = closed_task(SYC_ITF_NULL, SYC_ITF_NULL);
  SycItem sil = item_inline(SYC_SIL, 1);
  EXPECT_EQ(SycPut(&n, &sil), 0);
  EXPECT_EQ(n.put_count, 1);
}

// On Linux /dev/full can be opened but refuses each write for lack of space. The mark is written
// during the opening, so the failure shows there and SykOpenOut returns 0.
TEST_F(StreamTest, AWriteFailureFreezesTheOutput) {
  testsup::MessageCapture messages;
  SycTask w = closed_task(SYC_ITF_NULL, SYC_ITF_SYC);
  ASSERT_EQ(SykOpenOut(&w, "/dev/full"), 0);
  EXPECT_EQ(w.status, SYC_ERR_OUTPUT);
  EXPECT_NE(messages.text().find("-> erreur sur stream de sortie a son ouverture.\n"),
            std::string::npos);
  // A method-2 output tries its first write again, then gives up too.
  SycTask n = closed_task(SYC_ITF_NULL, SYC_ITF_NBLK);
  EXPECT_EQ(SykOpenOut(&n, "/dev/full"), 0);
  EXPECT_EQ(n.status, SYC_ERR_OUTPUT);
}

// A nonzero argument turns the null or binary method into plain lines and 0 turns input off, while
// SYC_ITF_BUFT is left as it is. Once the set is SYC_SET_SYN the call returns 0 and changes
// nothing.
TEST_F(StreamTest, SetInputOnlyForTheInSet) {
  SycTask t = closed_task(SYC_ITF_SYC, SYC_ITF_NULL);
  EXPECT_EQ(SycSetInput(&t, 1), 1);
  EXPECT_EQ(t.in_method, SYC_ITF_PLAIN);
  EXPECT_EQ(SycSetInput(&t, 0), 1);
  EXPECT_EQ(t.in_method, SYC_ITF_NULL);
  t.in_method = SYC_ITF_BUFT;
  EXPECT_EQ(SycSetInput(&t, 1), 1);
  EXPECT_EQ(t.in_method, SYC_ITF_BUFT);
  t.set = SYC_SET_SYN;
  t.in_method = SYC_ITF_SYC;
  EXPECT_EQ(SycSetInput(&t, 1), 0);
  EXPECT_EQ(t.in_method, SYC_ITF_SYC);
}

TEST(ReadN, BlockingAndSingleReads) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abcdef", 6), 6);
  char buffer[8];
  // A count of 0 with these flags gives -2 and takes nothing from the pipe: the next call still
  // finds all six bytes.
  EXPECT_EQ(SykReadN(fds[0], buffer, 0, 0, 1), -2);
  EXPECT_EQ(SykReadN(fds[0], buffer, -8, 0, 0), 6) << "n <= 0: one read, its count";
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  // Takes two of the three bytes, leaving one for the read that meets the end.
  EXPECT_EQ(SykReadN(fds[0], buffer, -2, 1, 1), 2);
  // With the write end open, the blocking request for 4 bytes below would wait for ever.
  close(fds[1]);
  EXPECT_EQ(SykReadN(fds[0], buffer, 4, 0, 0), -3) << "the end inside an item";
  // No byte at all before the end gives -1, in both modes. The -3 above came from one byte
  // followed by the end, and a closed descriptor gives -3 too.
  EXPECT_EQ(SykReadN(fds[0], buffer, 4, 0, 0), -1);
  EXPECT_EQ(SykReadN(fds[0], buffer, 4, 1, 1), -1);
  close(fds[0]);
  EXPECT_EQ(SykReadN(fds[0], buffer, 4, 1, 1), -3);
}

}  // namespace

namespace {

TEST_F(StreamTest, TracesOpeningsItemsAndClosings) {
  std::string path = file("trace.syc", testsup::item_file({{SYC_SIL, 120, ""}}));
  std::string out = dir + "/traced.syc";
  testsup::MessageCapture messages;
  // Set before the openings, which are traced as well. In the trace "<" marks items read and ">"
  // items put.
  syc_msg.kernel_trace = 4;
  SycTask t = closed_task(SYC_ITF_SYC, SYC_ITF_SYC);
  ASSERT_EQ(SykOpenIn(&t, path.c_str()), 1);
  ASSERT_EQ(SykOpenOut(&t, out.c_str()), 1);
  SycItem item = SycGet(&t);
  SycPut(&t, &item);
  SycGet(&t);  // the end
  SykCloseIn(&t);
  SykCloseOut(&t);
  std::string text = messages.text();
  for (std::string line : {"OUVERTURE sur " + path + " par methode 0.\n",
                           "OUVERTURE sur " + out + " par methode 0.\n", std::string("< SYC_SIL"),
                           std::string("> SYC_SIL"), std::string("< SYC_FIN"),
                           std::string("FERMETURE\n")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // Below level 1 nothing is traced.
  testsup::MessageCapture quiet;
  syc_msg.kernel_trace = 0;
  SycTask q = closed_task(SYC_ITF_SYC, SYC_ITF_NULL);
  ASSERT_EQ(SykOpenIn(&q, path.c_str()), 1);
  SycGet(&q);
  SykCloseIn(&q);
  EXPECT_EQ(quiet.text(), "");
}

}  // namespace

namespace {

// Plain lines through the null module's entries, payloads acquired or not.
TEST_F(StreamTest, PlainLinesThroughTheNullModule) {
  std::string in = file("in.txt", "SYC_SIL 120\nhello\nSYC_SGM PHR 3\n");
  std::string out = dir + "/out.txt";
  SycTask t = closed_task(SYC_ITF_PLAIN, SYC_ITF_PLAIN);
  // Plain lines are turned into items and back by the task's module, so it has to be set before
  // any item passes.
  t.module = &syc_null_module;
  ASSERT_EQ(SykOpenIn(&t, in.c_str()), 1);
  ASSERT_EQ(SykOpenOut(&t, out.c_str()), 1);
  SycItem sil = SycGet(&t);
  // In plain mode SycPut returns the payload bytes only, so 0 for an inline item where the binary
  // format gives 8.
  EXPECT_EQ(SycPut(&t, &sil), 0);
  SycItem txt = SycGet(&t);
  // A line that names no item type becomes text, with its newline: 5 + 1 = 6. The output shows it
  // as {hello}, without the newline.
  ASSERT_EQ(txt.length, 6);
  ASSERT_EQ(SycKeep(&t, &txt), 6);
  EXPECT_EQ(SycPut(&t, &txt), 6);
  EXPECT_EQ(txt.data, 0u);
  SycItem sgm = SycGet(&t);
  SycPut(&t, &sgm);
  char text[] = "abc";
  SycItem kept{SYC_TXT, 3, reinterpret_cast<uintptr_t>(text)};
  EXPECT_EQ(SycPut(&t, &kept), 3);
  SycItem end = SycGet(&t);
  EXPECT_EQ(end.type, SYC_FIN);
  EXPECT_EQ(item_value(end), static_cast<uint32_t>(SYC_END_STREAM));
  SykCloseIn(&t);
  SykCloseOut(&t);
  // The output is a readable form and not a copy of the input: the silence gains its unit and the
  // segment value a "#".
  EXPECT_EQ(testsup::read_file(out),
            "SYC_SIL          120 ms\nSYC_TXT          {hello}\nSYC_SGM          PHR # 3\n"
            "SYC_TXT          {abc}\n");
}

}  // namespace

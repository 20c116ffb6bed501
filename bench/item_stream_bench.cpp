// Throughput of the item streams: ring buffer hand-over between two tasks
// (inline items, copied payloads, acquired payloads moved by ownership) and
// the reading of a binary item file.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "kernel/item_file.h"
#include "kernel/item_stream.h"

namespace {

// Both benchmarks build bare tasks here and set only the fields the stream calls need, with no
// kernel around them. The ring benchmark joins a writer and a reader by a shared handle, then puts
// 1,000 items and gets them back on the same thread. The file benchmark writes a temporary item
// file once and reads it to the end in each iteration.
SycTask task(int in_method, int out_method) {
  SycTask t{};
  t.name = "bench";
  t.in_method = in_method;
  t.in_pending = -1;
  t.out_method = out_method;
  t.out_state = -1;
  return t;
}

// payload: 0 inline items, > 0 copied payload bytes, < 0 acquired payload bytes.
void BM_RingHandOver(benchmark::State& state) {
  const int payload = static_cast<int>(state.range(0));
  SycTask writer = task(SYC_ITF_NULL, SYC_ITF_BUFT), reader = task(SYC_ITF_BUFT, SYC_ITF_NULL);
  // The reader is opened first because the writer borrows its handle; task() leaves the writer's
  // output state at -1, so it is set by hand.
  SykOpenIn(&reader, nullptr);
  writer.out_handle = reader.in_handle;
  writer.out_state = 0;
  std::string bytes(payload < 0 ? -payload : payload, 'x');
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      SycItem item = item_inline(SYC_SIL, i);
      if (payload > 0) item = SycItem{SYC_TXT, static_cast<int16_t>(payload),
                                      reinterpret_cast<uintptr_t>(bytes.data())};
      if (payload < 0) {
        // The item starts with a length but no address; SycTake supplies the payload before the
        // put.
        item = SycItem{SYC_TXT, static_cast<int16_t>(-payload), 0};
        SycTake(&writer, &item);
      }
      SycPut(&writer, &item);
    }
    writer.go_state = 0;
    for (int i = 0; i < 1000; ++i) {
      SycItem item = SycGet(&reader);
      // Inline items have length 0 and carry no payload to take over or release.
      if (item.length != 0) {
        SycKeep(&reader, &item);
        SycSkip(&reader, &item);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  SykCloseIn(&reader);
}
BENCHMARK(BM_RingHandOver)->Arg(0)->Arg(64)->Arg(-64);

void BM_BinaryFileRead(benchmark::State& state) {
  char path[] = "/tmp/sorelda-bench-XXXXXX";
  int fd = mkstemp(path);
  // The mark and the items are written with the same range argument, 0 or 1, so the file is
  // consistent.
  item_file_mark(fd, static_cast<int>(state.range(0)));
  std::string text(40, 'a');
  for (int i = 0; i < 10000; ++i) {
    item_file_write(fd, item_inline(SYC_SIL, i), static_cast<int>(state.range(0)));
    item_file_write(fd, SycItem{SYC_TXT, 40, reinterpret_cast<uintptr_t>(text.data())},
                    static_cast<int>(state.range(0)));
  }
  close(fd);
  // Opening and closing the file are inside the timed loop.
  for (auto _ : state) {
    SycTask r = task(SYC_ITF_SYC, SYC_ITF_NULL);
    SykOpenIn(&r, path);
    char buffer[64];
    for (;;) {
      SycItem item = SycGet(&r);
      if (item.type == SYC_FIN || item.type == SYC_NULL) break;
      if (item.length != 0) SycRead(&r, buffer, sizeof buffer);
    }
    SykCloseIn(&r);
  }
  // Each of the 10,000 rounds above wrote two items, one inline and one of 40 bytes.
  state.SetItemsProcessed(state.iterations() * 20000);
  unlink(path);
}
BENCHMARK(BM_BinaryFileRead)->Arg(0)->Arg(1);

}  // namespace

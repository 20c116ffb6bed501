// Mutexes, events, threads, processes and file mappings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/mapping.h"
#include "platform/objects.h"
#include "test_support.h"

using namespace plat;

namespace {
// Carries one wait into a helper thread and its answer back. It lives on the stack of
// wait_elsewhere, which therefore has to outlast the thread.
struct WaitArgs {
  HANDLE h;
  DWORD ms;
  DWORD answer;
};
DWORD wait_in_thread(void* p) {
  auto* a = static_cast<WaitArgs*>(p);
  a->answer = WaitForSingleObject(a->h, a->ms);
  return a->answer;
}
// The answer of a wait on h made by another thread.
DWORD wait_elsewhere(HANDLE h, DWORD ms) {
  // 12345 is none of the answers the tests expect, so a helper that never stored one is noticed.
  WaitArgs a{h, ms, 12345};
  HANDLE t = CreateThread(wait_in_thread, &a, nullptr);
  // The 20 s exceed the waits passed in, at most 1000 ms, so the helper's own time-out comes
  // first. EXPECT is used because ASSERT cannot return from a function with a result.
  EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
  CloseHandle(t);
  return a.answer;
}
}  // namespace

TEST(Mutex, IsRecursiveAndTimesOutForOthers) {
  HANDLE m = CreateMutex(TRUE);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner again: level 2
  // Has to be asked from another thread: a wait by the owner would succeed and only raise the
  // level.
  EXPECT_EQ(wait_elsewhere(m, 30), DWORD(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(wait_elsewhere(m, 30), DWORD(WAIT_TIMEOUT));  // still held once
  EXPECT_TRUE(ReleaseMutex(m));
  // Two releases have undone the two levels, so a third finds no ownership left to give up.
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
  // The other thread takes it and ends holding it: still its, not ours to release.
  EXPECT_EQ(wait_elsewhere(m, 1000), WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_TRUE(CloseHandle(m));
  // After the first close the handle is dead, and both a second close and a wait must say so.
  EXPECT_FALSE(CloseHandle(m));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
}

TEST(Event, AutoResetLetsOneWaitThroughManualStaysSet) {
  struct Case {
    BOOL manual;
    // The one outcome that differs between the kinds: the first successful wait uses up an
    // auto-reset event, while a manual one stays set until ResetEvent.
    DWORD second_wait;
  } cases[] = {{FALSE, WAIT_TIMEOUT}, {TRUE, WAIT_OBJECT_0}};
  for (const Case& c : cases) {
    HANDLE e = CreateEvent(c.manual, FALSE);
    EXPECT_EQ(WaitForSingleObject(e, 10), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(wait_elsewhere(e, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 10), c.second_wait) << "manual " << c.manual;
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(e);
  }
  // The second argument is the initial state: this event can be waited for without a SetEvent.
  HANDLE set = CreateEvent(FALSE, TRUE);
  EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
  CloseHandle(set);
}

TEST(Thread, ReportsStillActiveThenItsExitCode) {
  HANDLE go = CreateEvent(TRUE, FALSE);
  // The thread function is a lambda without captures, so it can reach the event and the id only
  // through statics.
  static HANDLE gate;
  gate = go;
  static std::atomic<DWORD> inner_id;
  DWORD id = 0;
  HANDLE t = CreateThread(
      [](void*) -> DWORD {
        inner_id = GetCurrentThreadId();
        WaitForSingleObject(gate, INFINITE);
        return 77;
      },
      nullptr, &id);
  ASSERT_NE(t, 0u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The thread cannot pass the gate yet, so this time-out and STILL_ACTIVE above do not depend on
  // timing.
  EXPECT_EQ(WaitForSingleObject(t, 20), DWORD(WAIT_TIMEOUT));
  SetEvent(go);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 77u);
  EXPECT_EQ(id, inner_id.load());
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(t);
  CloseHandle(go);
}

TEST(Process, StartsInItsFolderAndReportsItsExitCode) {
  std::string dir = testsup::temp_dir();
  // The shell writes to a relative name, so the file turns up in dir only if the child was really
  // started there.
  const char* argv[] = {"sh", "-c", "pwd > where; exit 3", nullptr};
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcess("/bin/sh", argv, dir.c_str(), &info));
  // On Linux the first thread of a process has the process id as its thread id.
  EXPECT_EQ(info.dwThreadId, info.dwProcessId);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(testsup::read_file(dir + "/where"), dir + "\n");
  CloseHandle(info.hProcess);

  const char* none[] = {"none", nullptr};
  // A program that cannot be started must fail the call itself, not show up later as a child's
  // exit code.
  EXPECT_FALSE(CreateProcess((dir + "/no-such-program").c_str(), none, nullptr, &info));
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), 0u);
}

TEST(Process, OpenedProcessThatIsNoChildSignalsItsEnd) {
  // A grandchild: the shell's background sleeper, which ends on its own.
  std::string dir = testsup::temp_dir();
  // The shell writes down the sleeper's id and exits without waiting for it, which leaves a
  // running process that is not a child of the test.
  const char* argv[] = {"sh", "-c", "sleep 0.3 & echo $! > pid", nullptr};
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcess("/bin/sh", argv, dir.c_str(), &info));
  // The shell must have ended before the pid file is read, or the file could still be missing or
  // empty.
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  DWORD pid = static_cast<DWORD>(std::stoul(testsup::read_file(dir + "/pid")));
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!h) GTEST_SKIP() << "the sleeper ended before it was opened";
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(h, &code));  // not ours: its code is unknown, but it is not running
  CloseHandle(h);
}

TEST(Mapping, ReadOnlyViewOfAFile) {
  std::string path = testsup::temp_dir() + "/data.bin";
  std::string bytes(10000, '\0');
  // 251 does not divide the page size, so pages differ and a view at a wrong offset shows: byte 0
  // is 0, but byte 4096 is 80.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i % 251);
  testsup::write_file(path, bytes);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Size 0 takes the length of the file, here 10000 bytes, which ends in the middle of a page.
  HANDLE map = CreateFileMapping(fd, PAGE_READONLY, 0);
  close(fd);  // the mapping keeps the file
  ASSERT_NE(map, 0u);
  // A view cannot ask for more access than the mapping was created with.
  EXPECT_EQ(MapViewOfFile(map, FILE_MAP_WRITE, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  const void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0);
  ASSERT_NE(view, nullptr);
  CloseHandle(map);  // views outlive the handle
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address is no longer a view after the first call, so the second is refused.
  EXPECT_FALSE(UnmapViewOfFile(view));
}

TEST(Mapping, BadRequestsFail) {
  HANDLE map = CreateFileMapping(-1, PAGE_READWRITE, 8192);
  ASSERT_NE(map, 0u);
  // In order: an offset that is not on a page boundary; a start at the very end, which leaves
  // nothing to map; one byte more than the mapping holds; and a range from 4096 that would end at
  // 8193, one byte too far.
  struct Case {
    uint64_t offset;
    size_t bytes;
  } bad[] = {{1, 0}, {8192, 0}, {0, 8193}, {4096, 4097}};
  for (const Case& c : bad) {
    EXPECT_EQ(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, c.offset, c.bytes), nullptr) << c.offset << " " << c.bytes;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // A length of 0 maps up to the end, so this view covers bytes 4096 to 8191 and its first byte is
  // whole[4096].
  auto* tail = static_cast<char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 4096, 0));
  auto* whole = static_cast<char*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0));
  ASSERT_TRUE(tail && whole);
  tail[0] = 'x';
  EXPECT_EQ(whole[4096], 'x');  // two views of the same memory
  UnmapViewOfFile(tail);
  UnmapViewOfFile(whole);
  CloseHandle(map);
  // Without a file there is no length to take over, so size 0 is an error here.
  EXPECT_EQ(CreateFileMapping(-1, PAGE_READWRITE, 0), 0u);
  EXPECT_EQ(MapViewOfFile(0, FILE_MAP_READ, 0, 0), nullptr);
}

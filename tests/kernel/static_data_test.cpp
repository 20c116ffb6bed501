// Static data segments, descriptors, and bases saved by one process and
// mapped back by another.
#include "kernel/static_data.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/message.h"
#include "kernel/resource.h"
#include "message_capture.h"
#include "test_support.h"

namespace {

using testsup::Cwd;
using testsup::Messages;

// Collects what the message routine writes.
struct StaticData : ::testing::Test {
  // Runs even when an ASSERT ends a test early, so the next test does not inherit an open exec
  // segment. Tests that have already released it are released again here.
  void TearDown() override { SycStaticDataFreeExec(); }
};

// Reader: one list cell {next, text} per line of the file, in segment order.
int line_reader_calls = 0;
// A reader reports through both its result and the descriptor: on success it stores the offset of
// its data, sets the state to loaded and returns 1; on failure it sets the failed state and
// returns 0.
int line_reader(int seg, SycStad* stad, void*) {
  ++line_reader_calls;
  FILE* in = fopen(stad->path, "r");
  if (!in) {
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  // link is where the next cell's offset goes: first head, then the next field of the last cell,
  // so the list keeps file order. It is a raw pointer held across later allocations, which needs
  // the segment's base to stay put.
  int32_t head = 0, *link = &head;
  char line[128];
  while (fgets(line, sizeof line, in)) {
    line[strcspn(line, "\n")] = 0;
    // The cleared cell has next equal to 0, which ends the list until another cell is linked. No
    // block starts at offset 0, so 0 is free to mean "none".
    int32_t cell = SycStaticDataCalloc(seg, 2, 4);
    int32_t text = SycStaticDataMalloc(seg, static_cast<int32_t>(strlen(line) + 1));
    strcpy(SycStaticDataRef<char>(seg, text), line);
    SycStaticDataRef<int32_t>(seg, cell)[1] = text;
    *link = cell;
    link = SycStaticDataRef<int32_t>(seg, cell);
  }
  fclose(in);
  // An offset, not a pointer, is kept, so it remains valid when a saved segment is mapped at
  // another address.
  stad->data = head;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

// Reader that takes no file: the squares of 0..99.
int squares_calls = 0;
// Fills 400 bytes, with 81 at index 9 and 9801 at index 99; later tests look for these values
// after a base is loaded.
int squares_reader(int seg, SycStad* stad, void*) {
  ++squares_calls;
  int32_t off = SycStaticDataMalloc(seg, 100 * 4);
  for (int i = 0; i < 100; ++i) SycStaticDataRef<int32_t>(seg, off)[i] = i * i;
  stad->data = off;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

// Fails without touching a file or the segment, to exercise the failure path of SycLoadStad.
int failing_reader(int, SycStad* stad, void*) {
  stad->state = SYC_STAD_FAILED;
  return 0;
}

std::string render_lines(int seg, const SycStad* stad) {
  std::string s;
  // Follows the offsets from data until 0; word 0 of a cell is the next cell and word 1 its text.
  // A file with the lines alpha and beta gives "alpha|beta|".
  for (int32_t c = stad->data; c; c = SycStaticDataRef<int32_t>(seg, c)[0])
    s += std::string(SycStaticDataText(seg, SycStaticDataRef<int32_t>(seg, c)[1])) + "|";
  return s;
}

TEST_F(StaticData, GenerateModeCarvesInOrderWithFourByteRounding) {
  ASSERT_EQ(SycStaticDataOpen(nullptr, "", 0, 0), 1);
  EXPECT_EQ(SycStaticDataMode(), SYC_DATA_GENERATE);
  // Four bytes are in use before any allocation, which keeps offset 0 from being a valid block.
  EXPECT_EQ(SycStaticDataUsed(SYC_DATA_EXEC), 4);
  struct { int32_t size, advance; } cases[] = {{5, 8}, {4, 4}, {1, 4}, {0, 0}, {13, 16}};
  for (auto c : cases) {
    int32_t before = SycStaticDataUsed(SYC_DATA_EXEC);
    // In this mode a block starts at the current fill mark, which then moves by the size rounded
    // up to 4: 5 bytes take 8, 13 take 16. A size of 0 returns the mark and leaves it there.
    EXPECT_EQ(SycStaticDataMalloc(SYC_DATA_EXEC, c.size), before) << c.size;
    EXPECT_EQ(SycStaticDataUsed(SYC_DATA_EXEC) - before, c.advance) << c.size;
  }
  // 3 times 7 is 21 bytes, rounded to 24; with the 4 reserved bytes the mark reaches 28.
  int32_t z = SycStaticDataCalloc(SYC_DATA_INIT, 3, 7);
  EXPECT_EQ(z, 4);
  EXPECT_EQ(SycStaticDataUsed(SYC_DATA_INIT), 28);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(SycStaticDataRef<char>(SYC_DATA_INIT, z)[i], 0);
}

TEST_F(StaticData, GenerateModeStopsAtTheCapacity) {
  Messages log;
  ASSERT_EQ(SycStaticDataOpen(nullptr, "", 64, 0), 1);
  // The reserved 4 bytes plus 60 fill the capacity of 64 exactly, so even one more byte is
  // refused.
  EXPECT_EQ(SycStaticDataMalloc(SYC_DATA_EXEC, 60), 4);
  EXPECT_EQ(SycStaticDataMalloc(SYC_DATA_EXEC, 1), 0);
  EXPECT_TRUE(log.has("SycStaticDataMalloc, fichier static_data.cpp, ligne"));
  EXPECT_TRUE(log.has("manque de place d'allocation en #0\n"));
  // The product of count and size does not fit 32 bits; it must be refused rather than wrap to a
  // small size.
  EXPECT_EQ(SycStaticDataCalloc(SYC_DATA_EXEC, INT32_MAX, 4), 0);
  EXPECT_TRUE(log.has("SycStaticDataCalloc, fichier"));
}

TEST_F(StaticData, AtMostSycDataNbBlocksPerSegment) {
  // A null second argument opens heap mode and a non-null one generate mode, and the limit holds
  // in both. The cast gives the list a single element type, without which it would not compile.
  for (const char* generate : {static_cast<const char*>(nullptr), ""}) {
    Messages log;
    ASSERT_EQ(SycStaticDataOpen(nullptr, generate, 0, 0), 1);
    // Uses up the block table with tiny blocks, so the refusal comes from the number of blocks and
    // not from the space.
    for (int i = 0; i < SYC_DATA_NB; ++i) ASSERT_NE(SycStaticDataMalloc(SYC_DATA_EXEC, 4), 0) << i;
    EXPECT_EQ(SycStaticDataMalloc(SYC_DATA_EXEC, 4), 0);
    EXPECT_TRUE(log.has("SYC_DATA_NB insuffisant (32768)\n"));
    EXPECT_NE(SycStaticDataMalloc(SYC_DATA_INIT, 4), 0) << "the other segment has its own table";
    // TearDown runs only after the whole test, so the first mode has to be released here before
    // the second is opened.
    SycStaticDataFreeExec();
  }
}

TEST_F(StaticData, HeapModeBlocksAreOffsetsThatCanBeFreedAndReused) {
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(SycStaticDataMode(), SYC_DATA_HEAP);
  int32_t a = SycStaticDataMalloc(SYC_DATA_EXEC, 10);
  int32_t b = SycStaticDataMalloc(SYC_DATA_EXEC, 100000);
  EXPECT_EQ(a, 4);
  EXPECT_GT(b, a + 10);
  // Fills the block with non-zero bytes, so the later SycStaticDataCalloc in the same place must
  // really clear it to pass.
  memset(SycStaticDataPtr(SYC_DATA_EXEC, b), 0x5a, 100000);
  EXPECT_EQ(SycStaticDataPtr(SYC_DATA_EXEC, a), SycStaticDataBase(SYC_DATA_EXEC) + a);
  EXPECT_EQ(SycStaticDataOffset(SYC_DATA_EXEC, SycStaticDataPtr(SYC_DATA_EXEC, b)), b);
  SycStaticDataFree(SYC_DATA_EXEC, b);
  SycStaticDataFree(SYC_DATA_EXEC, b);  // twice: ignored
  // The 70000 bytes fit in the 100000 just freed, so the same offset comes back.
  int32_t c = SycStaticDataCalloc(SYC_DATA_EXEC, 1, 70000);
  EXPECT_EQ(c, b) << "a freed block is reused";
  auto* p = SycStaticDataRef<unsigned char>(SYC_DATA_EXEC, c);
  EXPECT_EQ(std::count(p, p + 70000, 0), 70000);
  // Freed blocks leave the table: a full table takes more after a free.
  for (int i = 2; i < SYC_DATA_NB; ++i) ASSERT_NE(SycStaticDataMalloc(SYC_DATA_EXEC, 4), 0);
  EXPECT_EQ(SycStaticDataMalloc(SYC_DATA_EXEC, 4), 0);
  SycStaticDataFree(SYC_DATA_EXEC, a);
  EXPECT_NE(SycStaticDataMalloc(SYC_DATA_EXEC, 4), 0);
}

TEST_F(StaticData, FreeingALargeBlockKeepsTheBlocksBesideIt) {
  // Blocks are not page-aligned: the pages a freed large block gives back
  // must stop short of the block after it (a descriptor, say).
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  int32_t before = SycStaticDataMalloc(SYC_DATA_EXEC, 8);
  int32_t large = SycStaticDataMalloc(SYC_DATA_EXEC, 100000);
  int32_t after = SycStaticDataMalloc(SYC_DATA_EXEC, 300);
  ASSERT_TRUE(before && large && after);
  // On a page boundary, whole pages could be given back without reaching the next block, and the
  // test would prove nothing.
  ASSERT_NE(after % 4096, 0) << "the case needs a block that does not start a page";
  // Each block gets its own byte value, so damage to a neighbour shows as a wrong count after the
  // large one is freed.
  memset(SycStaticDataPtr(SYC_DATA_EXEC, before), 0x11, 8);
  memset(SycStaticDataPtr(SYC_DATA_EXEC, large), 0x22, 100000);
  memset(SycStaticDataPtr(SYC_DATA_EXEC, after), 0x33, 300);
  SycStaticDataFree(SYC_DATA_EXEC, large);
  auto* b = SycStaticDataRef<unsigned char>(SYC_DATA_EXEC, before);
  auto* a = SycStaticDataRef<unsigned char>(SYC_DATA_EXEC, after);
  EXPECT_EQ(std::count(b, b + 8, 0x11), 8);
  EXPECT_EQ(std::count(a, a + 300, 0x33), 300);
}

TEST_F(StaticData, RefusalsBeforeOpeningAndOfConflictingModes) {
  Messages log;
  SycStaticDataFreeExec();
  EXPECT_EQ(SycStaticDataMode(), SYC_DATA_CLOSED);
  EXPECT_EQ(SycStaticDataMalloc(SYC_DATA_EXEC, 4), 0);
  EXPECT_TRUE(log.has("Tentative de SycStaticDataMalloc sur base de donnees pre-chargee\n"));
  EXPECT_EQ(SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "x", nullptr), nullptr);
  // Naming both a base to load and a base to generate is a contradiction and is refused.
  EXPECT_EQ(SycStaticDataOpen("a.dat", "b.dat", 0, 0), 0);
  EXPECT_TRUE(log.has("Saving already saved memory data base doesn't make great sense!\n"));
  EXPECT_EQ(SycStaticDataOpen("/nonexistent/folder/none.dat", nullptr, 0, 0), 0);
  EXPECT_TRUE(log.has("Impossible to find static data file  /nonexistent/folder/none.dat\n"));
  // A failed opening leaves the module closed, so a later opening with other arguments can still
  // succeed.
  EXPECT_EQ(SycStaticDataMode(), SYC_DATA_CLOSED);
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  // Only a base opened for generating can be saved; heap mode is refused.
  EXPECT_EQ(SycStaticDataSave("x.dat"), 0);
  EXPECT_TRUE(log.has("Erreur interne, sauvegarde de base de donneesdemandee, mais non preparee"));
}

TEST_F(StaticData, RunsInOneProcessAreIndependent) {
  std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/a.txt", "x\n");
  // The second run must again get offset 4 and an unloaded descriptor, which fails if the block
  // table or the descriptor chain outlives the release.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(SycStaticDataMalloc(SYC_DATA_INIT, 8), 4);
    SycStad* d = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, "a.txt", dir.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->state, SYC_STAD_UNLOADED) << "run " << run;
    EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_INIT, d, nullptr), 1);
    SycStaticDataFreeInit();
    SycStaticDataFreeExec();
  }
}

TEST_F(StaticData, DescriptorsAreFoundInTheFoldersInOrder) {
  Messages log;
  std::string a = testsup::temp_dir(), b = testsup::temp_dir();
  testsup::write_file(a + "/one.txt", "a\n");
  testsup::write_file(b + "/one.txt", "b\n");
  testsup::write_file(b + "/two.txt", "b\n");
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  // one.txt exists in both folders and the first one listed must win; two.txt is found only by
  // going on to the second.
  SycStad* one = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "one.txt", a.c_str(), b.c_str(), nullptr);
  SycStad* two = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "two.txt", a.c_str(), b.c_str(), nullptr);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(std::string(one->path), a + "/one.txt");
  EXPECT_EQ(std::string(two->path), b + "/two.txt");
  EXPECT_EQ(one->state, SYC_STAD_UNLOADED);
  // The same file with the same access gives the same descriptor, so its loads share one reference
  // count. Another access gets a descriptor of its own.
  EXPECT_EQ(SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "one.txt", a.c_str(), nullptr), one);
  EXPECT_NE(SycGetStad(SYC_DATA_EXEC, SYC_STAD_TEXT, "one.txt", a.c_str(), nullptr), one) << "other access";
  EXPECT_EQ(SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "three.txt", a.c_str(), b.c_str(), nullptr), nullptr);
  // Access as given takes the name as it stands, without looking for a file, which suits tables
  // that are computed.
  SycStad* given = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "Fenetres_de_Hanning", nullptr);
  ASSERT_NE(given, nullptr);
  EXPECT_STREQ(given->path, "Fenetres_de_Hanning");
  // A name of 257 characters is the longest accepted; 258 must be refused with a message, not cut
  // short.
  std::string longest(257, 'n'), too_long(258, 'n');
  EXPECT_NE(SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, longest.c_str(), nullptr), nullptr);
  EXPECT_EQ(SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, too_long.c_str(), nullptr), nullptr);
  EXPECT_TRUE(log.has("nom de fichier trop long pour stockage en acces:\n(" + too_long + ")\n"));
}

TEST_F(StaticData, LoadCountsReferencesAndUnloadReleases) {
  Messages log;
  std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/w.txt", "alpha\nbeta\n");
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  SycStad* d = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "w.txt", dir.c_str(), nullptr);
  ASSERT_NE(d, nullptr);
  line_reader_calls = 0;
  EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_EXEC, d, nullptr), 1);
  // The second load finds the data present: it raises the count to 2 and does not call the reader.
  EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_EXEC, d, nullptr), 1);
  EXPECT_EQ(line_reader_calls, 1);
  EXPECT_EQ(d->references, 2);
  EXPECT_EQ(render_lines(SYC_DATA_EXEC, d), "alpha|beta|");
  SycUnloadStad(1, nullptr, SYC_DATA_EXEC, d, nullptr);
  EXPECT_EQ(d->state, SYC_STAD_LOADED);
  EXPECT_EQ(d->references, 1);
  int unloads = 0;
  // Only the unload that brings the count to zero calls the callback and clears data. The last
  // argument is passed through to it, which lets a lambda without captures count its calls.
  SycUnloadStad(1, [](int, SycStad*, void* n) { ++*static_cast<int*>(n); }, SYC_DATA_EXEC, d, &unloads);
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(d->state, SYC_STAD_UNLOADED);
  EXPECT_EQ(d->data, 0);
  EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_EXEC, d, nullptr), 1);
  EXPECT_EQ(line_reader_calls, 2) << "an unloaded descriptor is read again";

  // A failed reader leaves the descriptor failed for good.
  SycStad* bad = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "bad", nullptr);
  EXPECT_EQ(SycLoadStad(failing_reader, SYC_DATA_EXEC, bad, nullptr), 0);
  EXPECT_EQ(bad->state, SYC_STAD_FAILED);
  EXPECT_TRUE(log.has("Echec du chargement de bad\n"));
  // squares_reader would succeed, but a failed descriptor is refused before any reader is tried.
  EXPECT_EQ(SycLoadStad(squares_reader, SYC_DATA_EXEC, bad, nullptr), 0);
  EXPECT_TRUE(log.has("Acces denie pour le chargement de bad\n"));
  EXPECT_EQ(SycLoadStad(squares_reader, SYC_DATA_EXEC, nullptr, nullptr), 0);
}

TEST_F(StaticData, OpenFileDescriptorsAndStreams) {
  std::string dir = testsup::temp_dir();
  testsup::write_file(dir + "/f.txt", "line one\n");
  ASSERT_EQ(SycStaticDataOpen(nullptr, nullptr, 0, 0), 1);
  SycStad* bin = SycGetStad(SYC_DATA_EXEC, SYC_STAD_BINARY, "f.txt", dir.c_str(), nullptr);
  SycStad* txt = SycGetStad(SYC_DATA_EXEC, SYC_STAD_TEXT, "f.txt", dir.c_str(), nullptr);
  // With a null reader the load just opens the file, as a file descriptor for binary access and as
  // a stream for text access.
  ASSERT_EQ(SycLoadStad(nullptr, SYC_DATA_EXEC, bin, nullptr), 1);
  ASSERT_EQ(SycLoadStad(nullptr, SYC_DATA_EXEC, txt, nullptr), 1);
  EXPECT_EQ(bin->state, SYC_STAD_OPEN);
  EXPECT_EQ(txt->state, SYC_STAD_STREAM);
  char buf[16] = {};
  // Four bytes go into a zeroed buffer, so the text is already terminated for the comparison.
  EXPECT_EQ(read(SycStadFd(bin), buf, 4), 4);
  EXPECT_STREQ(buf, "line");
  ASSERT_NE(SycStadStream(txt), nullptr);
  EXPECT_STREQ(fgets(buf, sizeof buf, SycStadStream(txt)), "line one\n");
  // Asking for the wrong kind of handle gives null or -1, not a conversion of the one that is
  // open.
  EXPECT_EQ(SycStadStream(bin), nullptr);
  EXPECT_EQ(SycStadFd(txt), -1);
  SycUnloadStad(1, nullptr, SYC_DATA_EXEC, txt, nullptr);
  EXPECT_EQ(txt->state, SYC_STAD_UNLOADED);
  EXPECT_EQ(SycStadStream(txt), nullptr);
  // Opening a missing file fails the descriptor.
  SycStad* gone = SycGetStad(SYC_DATA_EXEC, SYC_STAD_TEXT, "g.txt", dir.c_str(), nullptr);
  EXPECT_EQ(gone, nullptr);
  // A missing file shows at different moments: a folder search returns no descriptor at all, while
  // a name taken as given gets one that fails when loaded.
  SycStad* raw = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, (dir + "/missing").c_str(), nullptr);
  EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_EXEC, raw, nullptr), 0);
  // Releasing the segment closes what is still open, whatever its count.
  ASSERT_EQ(SycLoadStad(nullptr, SYC_DATA_EXEC, bin, nullptr), 1);
  int fd = SycStadFd(bin);
  SycStaticDataFreeExec();
  // F_GETFD fails with -1 on a closed descriptor, which proves the file was really closed.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// Builds a base in this process: returns its path and a rendering of its data.
struct Generated {
  // words_rendering stays empty if any step of the generation fails; the child process turns that
  // into its exit status.
  std::string dir, base, words_rendering;
};
Generated generate_base() {
  Generated g;
  g.dir = testsup::temp_dir();
  g.base = g.dir + "/test.dat";
  testsup::write_file(g.dir + "/words.txt", "un\ndeux\ntrois\n");
  testsup::write_file(g.dir + "/canaux.dsc", "canal\n");
  testsup::write_file(g.dir + "/late.txt", "tard\n");
  testsup::write_file(g.dir + "/rsrc.dsc", "Syc.VoxDsc : voix16.dsc\nSyc.Russkij.DataDir data\n");
  // The searches below use relative names, so the files must be in the current folder.
  Cwd in(g.dir);
  // The base is opened before the resources are loaded so that they become part of it; the loading
  // side later reads them with rsrc.dsc deleted.
  if (!SycStaticDataOpen(nullptr, g.base.c_str(), 0, 0) || !rsrc_load(nullptr)) return g;
  SycStad* w = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "words.txt", "", nullptr);
  // This one goes into the init segment, so both segments of the saved base carry data.
  SycStad* c = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, "canaux.dsc", "", nullptr);
  SycStad* sq = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "squares", nullptr);
  SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "late.txt", "", nullptr);  // never loaded
  // A second descriptor for words.txt, with text access, so that a stream is open when the base is
  // saved.
  SycStad* t = SycGetStad(SYC_DATA_EXEC, SYC_STAD_TEXT, "words.txt", "", nullptr);
  if (!SycLoadStad(line_reader, SYC_DATA_EXEC, w, nullptr) || !SycLoadStad(line_reader, SYC_DATA_INIT, c, nullptr) ||
      !SycLoadStad(squares_reader, SYC_DATA_EXEC, sq, nullptr) || !SycLoadStad(nullptr, SYC_DATA_EXEC, t, nullptr))
    return g;
  g.words_rendering = render_lines(SYC_DATA_EXEC, w);
  if (!SycStaticDataSave(g.base.c_str())) g.words_rendering.clear();
  return g;
}

TEST_F(StaticData, BaseGeneratedByOneProcessIsLoadedByAnother) {
  std::string dir = testsup::temp_dir();
  // The base is generated in a child so that its blocks, descriptors and counters never exist in
  // this process. What is seen below can then come only from the file.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    line_reader_calls = squares_calls = 0;
    Generated g = generate_base();
    std::string calls = std::to_string(line_reader_calls) + " " + std::to_string(squares_calls);
    // The report is the folder, the reader counts and the rendering, in that order. The rendering
    // has no line breaks, and the first two newlines are enough to split it.
    testsup::write_file(dir + "/generated", g.dir + "\n" + calls + "\n" + g.words_rendering);
    // _exit leaves without running the exit handlers and stream flushes the child copied from the
    // test runner.
    _exit(g.words_rendering.empty() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string report = testsup::read_file(dir + "/generated");
  size_t eol1 = report.find('\n'), eol2 = report.find('\n', eol1 + 1);
  std::string gen_dir = report.substr(0, eol1);
  // line_reader ran for words.txt and canaux.dsc and squares_reader once; the stream used no
  // reader and late.txt was never loaded.
  EXPECT_EQ(report.substr(eol1 + 1, eol2 - eol1 - 1), "2 1") << "reader calls while generating";
  std::string rendering = report.substr(eol2 + 1);
  EXPECT_EQ(rendering, "un|deux|trois|");
  // With the sources gone, the tables can only come from the base. late.txt stays, as it is read
  // from disk further down.
  for (const char* f : {"/words.txt", "/canaux.dsc", "/rsrc.dsc"}) std::filesystem::remove(gen_dir + f);
  auto leftovers = std::distance(std::filesystem::directory_iterator(gen_dir), {});
  EXPECT_EQ(leftovers, 2) << "test.dat and late.txt only, no temporary file";

  Messages log;
  std::string run_dir = testsup::temp_dir();
  // Runs from an unrelated folder, so a descriptor must be found by the end of its saved path and
  // not by the current folder.
  Cwd in(run_dir);
  std::string base_path = gen_dir + "/test.dat";
  ASSERT_EQ(SycStaticDataOpen(base_path.c_str(), nullptr, 0, 0), 1) << log.text();
  EXPECT_EQ(SycStaticDataMode(), SYC_DATA_LOADED);
  EXPECT_STREQ(SycStaticDataLoadedPath(), base_path.c_str());
  line_reader_calls = squares_calls = 0;

  SycStad* w = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "words.txt", "", nullptr);
  SycStad* c = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, ".\\canaux.dsc", "", nullptr);
  SycStad* sq = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "squares", nullptr);
  ASSERT_TRUE(w && c && sq);
  for (SycStad* d : {w, c, sq}) {
    EXPECT_EQ(d->state, SYC_STAD_LOADED) << d->path;
    // The descriptors are already loaded, so line_reader is passed only to show that it is not
    // called, even for the squares.
    EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_EXEC, d, nullptr), 1);
    EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_EXEC, d, nullptr), 1);
    SycUnloadStad(1, nullptr, SYC_DATA_EXEC, d, nullptr);
    EXPECT_EQ(d->state, SYC_STAD_LOADED) << "two loads and one unload leave it loaded";
  }
  EXPECT_EQ(line_reader_calls + squares_calls, 0);
  EXPECT_EQ(render_lines(SYC_DATA_EXEC, w), rendering);
  EXPECT_EQ(render_lines(SYC_DATA_INIT, c), "canal|");
  EXPECT_EQ(SycStaticDataRef<int32_t>(SYC_DATA_EXEC, sq->data)[99], 99 * 99);
  EXPECT_EQ(SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, "/canaux.dsc", "", nullptr), c);
  SycStad* r = SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, "rsrc.dsc", "", nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, ".\\rsrc.dsc", "", nullptr), r);
  std::string leaf = std::filesystem::path(gen_dir).filename().string();
  // A longer tail matches too, here the folder name and the file name. By contrast aux.dsc is a
  // tail of canaux.dsc but begins in the middle of a name.
  EXPECT_EQ(SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, (leaf + "\\words.txt").c_str(), "", nullptr), w)
      << "'\\' and '/' are alike";
  EXPECT_EQ(SycGetStad(SYC_DATA_INIT, SYC_STAD_SEARCH, "aux.dsc", "", nullptr), nullptr)
      << "a name matches only at a path boundary";

  // The stream open at saving time was closed; the never-loaded one is copied
  // out of the read-only base and read now.
  SycStad* t = SycGetStad(SYC_DATA_EXEC, SYC_STAD_TEXT, "words.txt", "", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->state, SYC_STAD_UNLOADED);
  SycStad* late = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "late.txt", "", nullptr);
  ASSERT_NE(late, nullptr);
  // An offset beyond the used size shows that this is the writable copy and not the entry inside
  // the mapped base.
  EXPECT_GT(SycStaticDataOffset(SYC_DATA_EXEC, late), SycStaticDataUsed(SYC_DATA_EXEC));
  // A repeated search must return that copy and not make another, or the loaded state would be
  // lost.
  EXPECT_EQ(SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, "late.txt", "", nullptr), late);
  // The file lies in the generating folder, not the current one, so the load depends on the full
  // path kept in the descriptor.
  EXPECT_EQ(SycLoadStad(line_reader, SYC_DATA_EXEC, late, nullptr), 1);
  EXPECT_EQ(render_lines(SYC_DATA_EXEC, late), "tard|");

  // Resources come from the base; their folder is the base file's folder.
  ASSERT_EQ(rsrc_load(nullptr), 1);
  const char* folder = nullptr;
  EXPECT_STREQ(rsrc_get(&folder, "Syc", "VoxDsc", nullptr), "voix16.dsc");
  EXPECT_EQ(std::string(folder), gen_dir + "/");
  EXPECT_STREQ(rsrc_get(nullptr, "Syc", "Russkij", "DataDir", nullptr), "data");

  // New blocks lie after the mapped segment; frees inside the base are ignored.
  int32_t extra = SycStaticDataMalloc(SYC_DATA_EXEC, 10);
  ASSERT_NE(extra, 0);
  EXPECT_GE(extra, SycStaticDataUsed(SYC_DATA_EXEC));
  // Nine digits and the terminator fill the 10 bytes, which shows the new block can be written.
  memcpy(SycStaticDataBase(SYC_DATA_EXEC) + extra, "123456789", 10);
  // The first list cell belongs to the base, so the free must do nothing; the rendering below
  // would change if the block were given back.
  SycStaticDataFree(SYC_DATA_EXEC, w->data);
  EXPECT_EQ(render_lines(SYC_DATA_EXEC, w), rendering);
  SycStaticDataFreeInit();
  SycStaticDataFreeExec();
  EXPECT_EQ(SycStaticDataMode(), SYC_DATA_CLOSED);
}

TEST_F(StaticData, SavingReportsDescriptorsLeftUnloaded) {
  Messages log;
  std::string dir = testsup::temp_dir();
  ASSERT_EQ(SycStaticDataOpen(nullptr, "", 0, 0), 1);
  SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "never", nullptr);
  SycStad* kept = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "squares", nullptr);
  ASSERT_EQ(SycLoadStad(squares_reader, SYC_DATA_EXEC, kept, nullptr), 1);
  // The count drops to zero, yet the table stays loaded, because it still has to be written when
  // the base is saved.
  SycUnloadStad(1, nullptr, SYC_DATA_EXEC, kept, nullptr);
  EXPECT_EQ(kept->state, SYC_STAD_LOADED) << "a base being generated keeps its data";
  SycLoadStad(failing_reader, SYC_DATA_EXEC, SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "broken", nullptr), nullptr);
  // The folder does not exist, so the save fails, but the messages still name the descriptors that
  // were never loaded or had failed. The failure does not prevent the successful save that
  // follows.
  EXPECT_EQ(SycStaticDataSave((dir + "/missing-folder/x.dat").c_str()), 0);
  EXPECT_TRUE(log.has("Impossible d'ouvrir en ecriture le fichier de donnees statiques"));
  EXPECT_TRUE(log.has("Donnees statiques never non chargees.\n"));
  EXPECT_TRUE(log.has("Les donnees statiques broken n'ont pas pu etre chargees.\n"));
  {
    // The base is written to the current folder under the program's name with .dat added, so the
    // test moves to its own folder first.
    Cwd in(dir);
    ASSERT_EQ(SycStaticDataSave(""), 1);
  }
  std::string bytes = testsup::read_file(dir + "/" + syc_msg.program + ".dat");
  ASSERT_GE(bytes.size(), 16u + 33u);
  uint32_t h[4];
  memcpy(h, bytes.data(), 16);
  // The header is four words: the sizes of the two segments, then their file positions. Segment 0
  // follows the 16 header bytes and segment 1 follows segment 0.
  EXPECT_EQ(h[2], 16u);
  EXPECT_EQ(h[3], 16 + h[0]);
  // The signature, then the table checks: magic, count, one entry of 32 bytes
  // for the one table loaded, their checksum.
  ASSERT_EQ(bytes.size(), 16 + h[0] + h[1] + 33 + 8 + 32 + 8);
  // Starts after the 33 signature bytes; the byte after the magic is the low byte of the count, 1,
  // since squares is the one table loaded.
  EXPECT_EQ(bytes.substr(16 + h[0] + h[1] + 33, 5), std::string("STC1\1"));
}

// Each table of a saved base is checked when the base loads: its data where
// they were saved and its bytes as they were. A base saved before the checks
// loads with the readers' own checks, and the trace says it is unchecked.
TEST_F(StaticData, TablesAreCheckedWhenTheBaseLoads) {
  std::string dir = testsup::temp_dir();
  ASSERT_EQ(SycStaticDataOpen(nullptr, "", 0, 0), 1);
  SycStad* d = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "squares", nullptr);
  ASSERT_EQ(SycLoadStad(squares_reader, SYC_DATA_EXEC, d, nullptr), 1);
  // The saved segment keeps its layout, so this offset finds the squares again after the base is
  // loaded.
  const int32_t data = d->data;
  ASSERT_EQ(SycStaticDataSave((dir + "/good.dat").c_str()), 1);
  const std::string good = testsup::read_file(dir + "/good.dat");
  uint32_t h[4];
  memcpy(h, good.data(), 16);
  // A segment 0 offset plus the 16 header bytes is a file position. The descriptor was the first
  // block, at offset 4, so it starts at byte 20.
  const size_t desc = 16 + 4, table = 16 + size_t(data), checks = 16 + h[0] + h[1] + 33;
  // Both helpers take the text by value and change their own copy, so good remains sound for the
  // other rows.
  auto put32 = [](std::string s, size_t at, uint32_t v) { return s.replace(at, 4, reinterpret_cast<char*>(&v), 4); };
  auto flip = [](std::string s, size_t at) { return s[at] = char(s[at] ^ 1), s; };
  // The path is 260 bytes long from the start of the descriptor, so byte 259 lies behind the end
  // of "squares". The name still reads correctly and only the checksum can notice the change. The
  // data offset is at byte 268.
  struct {
    const char* what;
    std::string bytes;
    const char* why;  // null: loads
  } cases[] = {
      {"sound", good, nullptr},
      {"saved before the checks", good.substr(0, checks), nullptr},
      {"a byte of the table", flip(good, table + 17), "the table of squares (400 bytes) is not the one saved"},
      {"the data moved by 4", put32(good, desc + 268, uint32_t(data) + 4), "the data of squares are not where they were saved"},
      {"a byte of the descriptor's path", flip(good, desc + 259), "the table of squares"},
      {"the checks cut", good.substr(0, good.size() - 3), "table checks damaged"},
      {"a byte of the checks", flip(good, checks + 20), "table checks damaged"},
      {"the checks' magic", flip(good, checks), "table checks damaged"},
      {"bytes after the signature", good.substr(0, checks) + "x", "table checks damaged"},
  };
  for (auto& c : cases) {
    Messages log;
    std::string path = dir + "/base.dat";
    testsup::write_file(path, c.bytes);
    // Nothing is released between the rows, so each opening also has to replace whatever the
    // previous row left loaded.
    const int opened = SycStaticDataOpen(path.c_str(), nullptr, 0, 0);
    if (c.why == nullptr) {
      EXPECT_EQ(opened, 1) << c.what << ": " << log.text();
      // The trace is expected exactly when the file ends at the signature, and must be absent for
      // the sound base.
      EXPECT_EQ(log.has("holds no table checks (saved before them): its tables are unchecked"),
                c.bytes.size() == checks) << c.what << ": " << log.text();
      EXPECT_EQ(SycStaticDataRef<int32_t>(SYC_DATA_EXEC, data)[9], 81) << c.what;
    } else {
      EXPECT_EQ(opened, 0) << c.what;
      EXPECT_TRUE(log.has("Static data file " + path + " refused: " + c.why)) << c.what << ": " << log.text();
    }
  }
  // The last rows are refusals, but the release here does not rely on the order of the rows.
  SycStaticDataFreeExec();
}

// A sound base, then damaged in various ways: each is refused, none crashes.
TEST_F(StaticData, DamagedBasesAreRefused) {
  std::string dir = testsup::temp_dir();
  ASSERT_EQ(SycStaticDataOpen(nullptr, "", 0, 0), 1);
  SycStad* d = SycGetStad(SYC_DATA_EXEC, SYC_STAD_AS_GIVEN, "squares", nullptr);
  ASSERT_EQ(SycLoadStad(squares_reader, SYC_DATA_EXEC, d, nullptr), 1);
  ASSERT_EQ(SycStaticDataSave((dir + "/good.dat").c_str()), 1);
  const std::string good = testsup::read_file(dir + "/good.dat");
  uint32_t size0;
  memcpy(&size0, good.data(), 4);
  int32_t head;
  // The first word of segment 0 is the offset of the first descriptor; 4 confirms that the byte
  // positions used below are right.
  memcpy(&head, good.data() + 16, 4);
  ASSERT_EQ(head, 4);
  const size_t desc = 16 + 4;  // the descriptor in the file
  auto put32 = [](std::string s, size_t at, uint32_t v) { return s.replace(at, 4, reinterpret_cast<char*>(&v), 4); };
  // In a descriptor the next offset is at byte 276, so its fields reach at least byte 280. A next
  // of size0 - 100 is inside the segment, but the descriptor would run past its end. A next of 4
  // points back to the same descriptor and would loop forever. The offset 0xfffffff0 makes offset
  // plus size wrap in 32 bits, which a plain sum would accept.
  struct { const char* what; std::string bytes; } cases[] = {
      {"empty", ""},
      {"header cut", good.substr(0, 10)},
      {"segment 0 cut", good.substr(0, 16 + size0 / 2)},
      {"segment 1 cut", good.substr(0, 16 + size0 + 2)},
      {"chain head past segment", put32(good, 16, size0)},
      {"chain head unaligned", put32(good, 16, 6)},
      {"next past segment", put32(good, desc + 276, size0 - 100)},
      {"chain cycle", put32(good, desc + 276, 4)},
      {"unterminated path", good.substr(0, desc) + std::string(260, 'p') + good.substr(desc + 260)},
      {"data past segment", put32(good, desc + 268, 1u << 30)},
      {"huge segment size", put32(good, 0, 0xfffffff0u)},
      {"segment 1 offset wraps", put32(good, 12, 0xfffffff0u)},
  };
  // Opening a sound base first means that the first refusal has to bring the mode back to closed,
  // not just leave it so.
  ASSERT_EQ(SycStaticDataOpen((dir + "/good.dat").c_str(), nullptr, 0, 0), 1);
  for (auto& c : cases) {
    Messages log;
    std::string path = dir + "/bad.dat";
    testsup::write_file(path, c.bytes);
    EXPECT_EQ(SycStaticDataOpen(path.c_str(), nullptr, 0, 0), 0) << c.what;
    // Only the common start of the message is checked, as the reason differs from row to row.
    EXPECT_TRUE(log.has("Static data file " + path + " refused")) << c.what << ": " << log.text();
    EXPECT_EQ(SycStaticDataMode(), SYC_DATA_CLOSED) << c.what;
  }
}

}  // namespace

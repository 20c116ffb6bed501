/*
 * Makes inputs for item stream tests and catches the messages a run writes. An item file goes
 * through the kernel's own item writer into an unnamed temporary file and is read back as one
 * string, so its bytes follow that writer's layout in either byte order. The phoneme payload and
 * the hex fixtures are built in memory instead.
 */
#include "item_files.h"
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include "kernel/item_file.h"
#include "kernel/message.h"
#include "kernel/ring_chain.h"
#include "test_support.h"

namespace testsup {

std::string pho_payload() {
  SycPhoData p{};
  p.n = 2;
  p.phoneme[0] = 'a';
  p.phoneme[1] = ' ';
  p.pitch = 120;
  p.seg[0] = {40, 5, 0};
  p.seg[1] = {60, -10, 0};
  // Copies just the length that two segments use, not the whole struct.
  return std::string(reinterpret_cast<const char*>(&p), pho_length(2));
}

std::string item_file(const std::vector<FileItem>& items, bool big_endian) {
  FILE* f = tmpfile();
  if (f == nullptr) throw std::runtime_error("tmpfile failed");
  int fd = fileno(f);
  bool ok = item_file_mark(fd, big_endian) == 1;
  for (const FileItem& it : items) {
    SycItem item = item_inline(it.type, it.value);
    std::string bytes = it.payload;
    if (!bytes.empty()) {
      item.length = static_cast<int16_t>(bytes.size());
      // The item holds an address, not the bytes, so the copy in bytes must outlive the write
      // below.
      item.data = reinterpret_cast<uintptr_t>(bytes.data());
    }
    ok = ok && item_file_write(fd, item, big_endian) >= 0;
  }
  std::string out;
  // The writes left the file position at the end; without the seek nothing would be read back.
  if (ok && fseek(f, 0, SEEK_SET) == 0) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  }
  fclose(f);
  if (!ok) throw std::runtime_error("item file could not be written");
  return out;
}

std::string hex_bytes(const std::string& text) {
  std::string out;
  int high = -1;
  bool comment = false;
  for (char c : text) {
    if (comment) {
      comment = c != '\n';
      continue;
    }
    if (c == '#') {
      comment = true;
      continue;
    }
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    // Digits pair up even across blanks and comments: 4 then a gives 4 * 16 + 10 = 74.
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) throw std::runtime_error("odd number of hex digits");
  return out;
}

SycTask closed_task(int in_method, int out_method) { return ring_chain_task("test", in_method, out_method); }

MessageCapture::MessageCapture() : path_(temp_dir() + "/messages.txt") {
  SycMessageOpen(path_.c_str());
}

MessageCapture::~MessageCapture() {
  SycMessageClose();
  std::remove(path_.c_str());
}

std::string MessageCapture::text() const {
  // Text still in the stream's buffer would be missing from the file read by path.
  if (syc_msg.out != nullptr) fflush(syc_msg.out);
  return read_file(path_);
}

}  // namespace testsup

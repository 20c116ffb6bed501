/*
 * Writes, reads and appends to WAV files through raw descriptors. Creating or appending leaves the
 * file position at the end of the file, where WriteWaveData goes on. The caller carries one
 * descriptor and one WavWriterState from opening to closing, because CloseWaveFile places the
 * sizes at the offsets recorded at opening and takes them from the file's real length. A new file
 * that was never closed this way keeps a zero data size, which ReadWaveHeader refuses.
 */
#include "lectorin/wave_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace lectorin {

namespace {

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// A negative pos writes at the descriptor's own position and advances it; any other pos uses
// pwrite, which leaves that position alone. A short write goes on with the rest.
bool write_at(int fd, const void* data, size_t n, off_t pos) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t w = pos < 0 ? write(fd, p, n) : pwrite(fd, p, n, pos);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= size_t(w);
    if (pos >= 0) pos += w;
  }
  return true;
}

bool read_all(int fd, void* data, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r, n -= size_t(r);
  }
  return true;
}

void close_file(int* file) {
  if (*file != kNoFile) close(*file);
  *file = kNoFile;
}

// Creates each prefix in turn, "/a" and then "/a/b"; starting at 1 skips the root slash. An
// existing name passes mkdir even when it is a plain file, so the final stat decides.
bool make_folder(const std::string& path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ResolveWaveFileName(std::string* name) {
  std::string path = *name;
  for (char& c : path)
    if (c == '\\') c = '/';
  size_t cut = path.rfind('/');
  std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
  if (file.empty()) return false;
  std::string folder;
  if (cut == std::string::npos) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    folder = cwd;
  } else {
    folder = path.substr(0, cut);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The only slash leads the name, as in "/a.wav": the folder is the root, not the current one.
    if (folder.empty()) folder = "/";
    if (!make_folder(folder)) return false;
  }
  *name = folder + (folder.back() == '/' ? "" : "/") + file;
  return true;
}

bool CreateWaveFile(const std::string& name, int* file, const plat::WAVEFORMATEX* format,
                    WavWriterState* state) {
  *file = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (*file < 0) return *file = kNoFile, false;
  uint32_t n = format->cbSize;
  uint8_t head[20], tail[20];
  memcpy(head, "RIFF", 4);
  put32(head + 4, 0);
  memcpy(head + 8, "WAVEfmt ", 8);
  put32(head + 16, 18 + n);
  memcpy(tail, "fact", 4);
  put32(tail + 4, 4);
  put32(tail + 8, state->fact_count);
  memcpy(tail + 12, "data", 4);
  put32(tail + 16, 0);
  if (!write_at(*file, head, 16, -1) || !write_at(*file, head + 16, 4, -1) ||
      !write_at(*file, format, 18 + n, -1) || !write_at(*file, tail, 20, -1)) {
    close_file(file);
    return false;
  }
  memcpy(state->riff_id, "RIFF", 4);
  state->riff_size = 0;
  memcpy(state->form_type, "WAVE", 4);
  // The tail begins at 38 + n, with the count 8 bytes into it and the audio 20 bytes after its
  // start: 46 and 58 when n is 0.
  state->data_start = 58 + n;
  state->fact_pos = 46 + n;
  return true;
}

bool ReadWaveHeader(const std::string& name, int* file, std::vector<uint8_t>* format, WavWriterState* state) {
  format->clear();
  *file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (*file < 0) return *file = kNoFile, false;
  posix_fadvise(*file, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto fail = [&] {
    close_file(file);
    format->clear();
    return false;
  };
  struct stat st;
  if (fstat(*file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 42) return fail();
  uint8_t b[12];
  if (!read_all(*file, b, 12)) return fail();
  memcpy(state->riff_id, b, 4);
  state->riff_size = get32(b + 4);
  memcpy(state->form_type, b + 8, 4);
  if (memcmp(b, "RIFF", 4) != 0 || memcmp(b + 8, "WAVE", 4) != 0) return fail();
  if (!read_all(*file, b, 8) || memcmp(b, "fmt ", 4) != 0) return fail();
  uint32_t size = get32(b + 4);
  off_t pos = 20;
  if (size > st.st_size - pos) return fail();  // never trust a size past the file
  format->resize(size);
  if (!read_all(*file, format->data(), size)) return fail();
  pos += size;
  // This header may be "fact" or already "data". After a fact chunk the next header is read into
  // the same b, so the "data" check below serves both cases.
  if (!read_all(*file, b, 8)) return fail();
  pos += 8;
  state->fact_count = 0;
  state->fact_pos = 0;
  if (get32(b + 4) == 4 && memcmp(b, "fact", 4) == 0) {
    uint8_t count[4];
    if (!read_all(*file, count, 4)) return fail();
    state->fact_count = get32(count);
    state->fact_pos = uint32_t(pos);
    if (!read_all(*file, b, 8)) return fail();
    pos += 12;
  }
  if (pos > UINT32_MAX) return fail();
  state->data_start = uint32_t(pos);
  if (memcmp(b, "data", 4) != 0 || get32(b + 4) == 0) return fail();
  return true;
}

bool OpenWaveAppend(const std::string& name, int* file, plat::WAVEFORMATEX* format, WavWriterState* state) {
  std::vector<uint8_t> own;
  // Reading into a copy keeps the caller's fact_count for CreateWaveFile when the file cannot be
  // appended to.
  WavWriterState read_state = *state;
  if (ReadWaveHeader(name, file, &own, &read_state)) {
    close_file(file);
    // A 16-byte format chunk gains a zero cbSize here, so it can match only a format whose cbSize
    // is 0.
    if (own.size() < 18) own.resize(18, 0);
    size_t mine = 18 + format->cbSize;
    if (own.size() == mine && memcmp(own.data(), format, mine) == 0) {
      *file = open(name.c_str(), O_RDWR | O_CLOEXEC);
      if (*file >= 0 && lseek(*file, 0, SEEK_END) >= 0) {
        memcpy(format, own.data(), 18);
        *state = read_state;
        return true;
      }
      close_file(file);
    }
  }
  return CreateWaveFile(name, file, format, state);
}

bool CloseWaveFile(int* file, WavWriterState* state, uint16_t fact_align) {
  bool written = false;
  struct stat st;
  // Without audio, or with a length too big for 32 bits, the header stays as it was and the file
  // is just closed. With n = 0, 1000 audio bytes and fact_align 4, the file has 1058 bytes: RIFF
  // size 1050, data size 1000, fact count 250.
  if (*file != kNoFile && fstat(*file, &st) == 0 && st.st_size > off_t(state->data_start) &&
      st.st_size - 8 <= off_t(UINT32_MAX)) {
    uint8_t v[4];
    uint32_t data = uint32_t(st.st_size - state->data_start);
    put32(v, uint32_t(st.st_size - 8));
    written = write_at(*file, v, 4, 4);
    put32(v, data);
    written = write_at(*file, v, 4, state->data_start - 4) && written;
    if (fact_align != 0 && state->fact_pos != 0) {
      put32(v, data / fact_align);
      written = write_at(*file, v, 4, state->fact_pos) && written;
    }
  }
  close_file(file);
  return written;
}

bool WriteWaveData(int file, const void* data, size_t n) { return file != kNoFile && write_at(file, data, n, -1); }

}  // namespace lectorin

// WAV files of the "file:" sink: a 44-byte PCM header and the samples. One
// record per path for the process's life, so that a later open appends in
// the same format.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/audio_sink_impl.h"
#include "platform/wav_writer.h"

namespace plat {

// The path text is the key that wav_open matches on. fd is -1 while nobody uses the file; format
// and data_bytes outlive the close, so a reopened file goes on where it stopped.
struct WavFile {
  std::string path;
  AudioFormat format;
  int fd = -1;
  uint64_t data_bytes = 0;
  int users = 0;
};

namespace {

constexpr uint64_t kHeaderBytes = 44;
// The RIFF size field (36 + data) must fit 32 bits.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36;

// mu guards the list and the fields of its records. wav_append and wav_close hold it during their
// file calls too, so writes to different files also wait for one another.
struct WavFiles {
  std::mutex mu;
  std::vector<WavFile*> files;
};
// Never destroyed: a sink may still be closed while the process exits.
WavFiles& wav_files = *new WavFiles;

// Writes at an explicit offset, so the descriptor's own position plays no part. A short write
// moves the pointer and the offset on and goes round again.
bool pwrite_all(int fd, const void* data, uint64_t bytes, uint64_t at) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    ssize_t n = pwrite(fd, p, bytes, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure; retrying it could loop for ever.
    if (n <= 0) return false;
    p += n;
    at += uint64_t(n);
    bytes -= uint64_t(n);
  }
  return true;
}

bool write_header(const WavFile& f) {
  uint8_t h[kHeaderBytes];
  wav_header(h, f.format, f.data_bytes);
  return pwrite_all(f.fd, h, kHeaderBytes, 0);
}

std::string format_text(const AudioFormat& f) {
  return std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " channel(s), " +
         std::to_string(f.bits) + " bits";
}

}  // namespace

WavFile* wav_open(const std::string& name, const std::string& path, const AudioFormat& format,
                  std::string* error) {
  std::lock_guard<std::mutex> guard(wav_files.mu);
  WavFile* file = nullptr;
  for (WavFile* f : wav_files.files)
    if (f->path == path) file = f;
  // The first opening fixes the format, even after the last user has closed the file.
  if (file && (file->format.rate != format.rate || file->format.channels != format.channels ||
               file->format.bits != format.bits)) {
    if (error)
      *error = "audio sink \"" + name + "\": the file holds " + format_text(file->format) +
               "; audio of " + format_text(format) + " cannot be appended to it";
    return nullptr;
  }
  bool fresh = !file;
  if (file && file->fd >= 0) {
    file->users++;
    return file;
  }
  // Only the first opening truncates; a reopening must keep the samples already counted in
  // data_bytes.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0644);
  if (fd < 0) {
    if (error) *error = "audio sink \"" + name + "\": cannot open \"" + path + "\": " + strerror(errno);
    return nullptr;
  }
  if (fresh) {
    // The record enters the list only once its header is written, so a failed first opening leaves
    // nothing behind. The error text is made before close, which may change errno.
    file = new WavFile{path, format, fd, 0, 0};
    if (!write_header(*file)) {
      if (error) *error = "audio sink \"" + name + "\": cannot write \"" + path + "\": " + strerror(errno);
      close(fd);
      delete file;
      return nullptr;
    }
    wav_files.files.push_back(file);
  }
  file->fd = fd;
  file->users++;
  return file;
}

bool wav_append(WavFile* f, const void* data, uint64_t bytes) {
  std::lock_guard<std::mutex> guard(wav_files.mu);
  // data_bytes never exceeds kMaxData, so this subtraction cannot wrap, whereas adding bytes to
  // data_bytes could.
  if (bytes > kMaxData - f->data_bytes) {
    errno = EFBIG;
    return false;
  }
  // Samples go first, then the count, then the header. If the samples fail, data_bytes is
  // unchanged and the next append writes over the partial data.
  if (!pwrite_all(f->fd, data, bytes, kHeaderBytes + f->data_bytes)) return false;
  f->data_bytes += bytes;
  return write_header(*f);
}

void wav_close(WavFile* f) {
  std::lock_guard<std::mutex> guard(wav_files.mu);
  if (--f->users == 0) {
    close(f->fd);
    f->fd = -1;
  }
}

}  // namespace plat

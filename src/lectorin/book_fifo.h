// TBookFifo: bookmarks waiting for their byte position to be output. Each
// released bookmark is reported to the destination's notification sink as
// BookMark(id, false).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/speech.h"

namespace lectorin {

class TBookFifo {
 public:
  // Holds a reference to sink (may be null: nothing is reported).
  explicit TBookFifo(plat::IAudioDestNotifySink* sink);
  // Reports every entry left (FlushAll) and releases the sink.
  ~TBookFifo();
  TBookFifo(const TBookFifo&) = delete;
  TBookFifo& operator=(const TBookFifo&) = delete;

  void Add(uint32_t id, uint64_t position);
  // Reports, from the front, every entry whose position is at or below
  // position; answers how many.
  int ReleaseUpTo(uint64_t position);
  // Reports every entry in order and empties the list.
  void FlushAll();
  size_t Count() const { return entries_.size() - front_; }

 private:
  struct Entry {
    uint32_t id;
    uint64_t position;
  };
  plat::IAudioDestNotifySink* sink_;
  std::vector<Entry> entries_;
  size_t front_ = 0;  // entries before it are released
};

}  // namespace lectorin

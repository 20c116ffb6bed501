/*
 * Keeps the entries in one vector and releases them by moving front_ forward, so the vector is
 * emptied only when the last one is out.
 */
#include "lectorin/book_fifo.h"

namespace lectorin {

TBookFifo::TBookFifo(plat::IAudioDestNotifySink* sink) : sink_(sink) {
  if (sink_) sink_->AddRef();
  entries_.reserve(400);
}

TBookFifo::~TBookFifo() {
  FlushAll();
  if (sink_) sink_->Release();
}

void TBookFifo::Add(uint32_t id, uint64_t position) { entries_.push_back(Entry{id, position}); }

int TBookFifo::ReleaseUpTo(uint64_t position) {
  int n = 0;
  while (front_ < entries_.size() && entries_[front_].position <= position) {
    // The entry leaves the queue before the sink is called, so a nested call from BookMark does
    // not report it twice.
    uint32_t id = entries_[front_++].id;
    n++;
    if (sink_) sink_->BookMark(id, plat::FALSE);
  }
  if (front_ == entries_.size()) entries_.clear(), front_ = 0;
  return n;
}

void TBookFifo::FlushAll() {
  while (front_ < entries_.size()) {
    uint32_t id = entries_[front_++].id;
    if (sink_) sink_->BookMark(id, plat::FALSE);
  }
  entries_.clear();
  front_ = 0;
}

}  // namespace lectorin

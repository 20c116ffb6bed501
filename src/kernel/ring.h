// The ring buffer between two tasks of a channel: 1800 item slots, a write
// position (slot last written) and a read position (slot last read).
#pragma once
#include "kernel/item.h"

constexpr int SYC_BUFT_SLOTS = 1800;
constexpr int SYC_GO_MAX_ITEM = SYC_BUFT_SLOTS - 1;  // items a ring can queue
constexpr int SYC_BUFT_HIGH = 1500;                 // high water: queued after a put
constexpr int SYC_BUFT_LOW = 300;                   // low water: remaining after a get

// Queued items carry their payload in a block they own (length > 0, data the
// block's address) or an inline value (length 0).
struct SykBuft {
  SycItem slot[SYC_BUFT_SLOTS];
  int write;  // slot last written
  int read;   // slot last read
};

// An empty ring, or null when memory is short.
SykBuft* SykBuftNew();
// Queues an item: -1 when full, 1 when SYC_BUFT_HIGH or more are queued
// after the put, else 0.
int SykBuftPut(SykBuft* ring, const SycItem& item);
// Takes the next item: SYC_NULL and 1 when empty; else the item, and 1 when
// fewer than SYC_BUFT_LOW remain, else 0.
int SykBuftGet(SykBuft* ring, SycItem* out);
// The slot of the item last taken; its payload stays there until the reader
// takes it over or frees it.
SycItem* SykBuftLast(SykBuft* ring);
int SykBuftCount(const SykBuft* ring);
// Frees every queued payload, the payload still held in the last taken slot,
// and the ring.
void SykBuftFree(SykBuft* ring);

/*
 * A circular buffer whose two positions name slots already used: equal positions mean empty.
 */
#include "kernel/ring.h"
#include <cstdlib>

SykBuft* SykBuftNew() {
  return static_cast<SykBuft*>(calloc(1, sizeof(SykBuft)));
}

int SykBuftCount(const SykBuft* ring) {
  if (ring->write >= ring->read) return ring->write - ring->read;
  // With read 1790 and write 5, 1800 - 1785 = 15 are queued.
  return SYC_BUFT_SLOTS - (ring->read - ring->write);
}

int SykBuftPut(SykBuft* ring, const SycItem& item) {
  int next = (ring->write + 1) % SYC_BUFT_SLOTS;
  // The slot last read is not reused yet: it may still hold a payload, and filling it would make a
  // full ring look empty.
  if (next == ring->read) return -1;
  ring->slot[next] = item;
  ring->write = next;
  return SykBuftCount(ring) >= SYC_BUFT_HIGH ? 1 : 0;
}

int SykBuftGet(SykBuft* ring, SycItem* out) {
  if (ring->read == ring->write) {
    *out = SycItem{SYC_NULL, 0, 0};
    return 1;
  }
  ring->read = (ring->read + 1) % SYC_BUFT_SLOTS;
  *out = ring->slot[ring->read];
  return SykBuftCount(ring) < SYC_BUFT_LOW ? 1 : 0;
}

SycItem* SykBuftLast(SykBuft* ring) { return &ring->slot[ring->read]; }

void SykBuftFree(SykBuft* ring) {
  if (ring == nullptr) return;
  SycItem* last = SykBuftLast(ring);
  // Must precede the loop, whose first get moves read past this slot.
  if (last->length != 0) free(item_ptr(*last));
  SycItem item;
  while (ring->read != ring->write) {
    SykBuftGet(ring, &item);
    if (item.length != 0) free(item_ptr(item));
  }
  free(ring);
}

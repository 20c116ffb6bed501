/*
 * Moves items into and out of tasks, each line using the method in in_method or out_method: a
 * binary descriptor, the functions of a module, or a ring. SykOpenIn and SykOpenOut build the
 * state behind a handle and come before the transfers. SycGet delivers type and length, while the
 * payload stays pending, counted by in_pending, until SycRead copies it, SycKeep hands it over, or
 * SycSkip or the next get discards it. SycPut sends an item; SycFlush writes gathered records and
 * runs the next task. A negative length with an address marks an owned block, and a status of 16
 * or more stops transfers.
 */
#include "kernel/item_stream.h"
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "kernel/code_pages.h"
#include "kernel/handles.h"
#include "kernel/item_file.h"
#include "kernel/item_dump.h"
#include "kernel/ring.h"
#include "kernel/standard.h"

SycStreamState syc_streams;

// The note functions below raise flags and do not lower them; this assignment puts the whole state
// back to its initial values.
void SycStreamReset() { syc_streams = SycStreamState{}; }

// Stops at the first letter of the code page. Once text_words is set, later calls return without
// looking at their text.
void SycNoteTextWords(const char* text, int n, int codepage) {
  for (int i = 0; i < n && !syc_streams.text_words; i++)
    if (codepage_letter(static_cast<unsigned char>(text[i]), codepage)) syc_streams.text_words = 1;
}

// Unlike SycNoteTextWords, this takes a byte of 0x80 or more as enough without asking the code
// page, and it looks at nothing once text_judged is set.
void SycNoteInputText(const char* text, int n) {
  for (int i = 0; i < n && !syc_streams.text_judged && !syc_streams.text_words; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || codepage_letter(c, ALPHA_PCDOS)) syc_streams.text_words = 1;
  }
}

namespace {
constexpr char kSource[] = "item_stream.cpp";
constexpr int kPiece = 512;         // bytes dropped per read when skipping
constexpr int kWaitMs = 250;        // an empty non-blocking input waits this long
constexpr int kOpenRetries = 3;     // extra tries of a method-2 output's first write

// Binary input line (methods 0 to 3).
struct BinIn {
  // 0 is standard input; -1 stands for a line opened with SYC_ITF_STATE, which opens no
  // descriptor.
  int fd;
  int wait;          // 0 reading, 1 waiting for the deadline, 2 idle
  SycTime deadline;
  int same_order;    // 1: this machine's (little-endian) order, 0: big-endian
  // Owned by this line. The unread bytes are the last in_pending ones of held_size, so no separate
  // read position is stored.
  uint8_t* held;     // payload of the current item read from the other order
  int held_size;
};

// Binary output line (methods 0, 2 and 3). Records gather in a block that
// is written when it is full and whenever the task flushes or ends its
// turn (SykFlushOut), so no output waits longer than it did record by record.
constexpr int kOutBlock = 32 * 1024;
struct BinOut {
  int fd;
  int used;          // bytes waiting in block
  uint8_t* block;    // null: each record is written at once
};

const SycItem kNone{SYC_NULL, 0, 0};

// Relies on the binary methods having consecutive numbers from SYC_ITF_SYC to SYC_ITF_STATE.
bool is_binary(int method) { return method >= SYC_ITF_SYC && method <= SYC_ITF_STATE; }

// Reports a loss of the channel's flow at level 4 and marks the status.
void lose(SycTask* t, int bits, const char* format, ...) __attribute__((format(printf, 3, 4)));
void lose(SycTask* t, int bits, const char* format, ...) {
  SycWhere(t, kSource, __LINE__);
  va_list args;
  va_start(args, format);
  SycMessageV(MSG_PERTE, format, args);
  va_end(args);
  t->status |= bits;
}

void say(SycTask* t, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void say(SycTask* t, int level, const char* format, ...) {
  SycWhere(t, kSource, __LINE__);
  va_list args;
  va_start(args, format);
  SycMessageV(level, format, args);
  va_end(args);
}

void trace_item(SycTask* t, const char* mark, const SycItem& item) {
  SycWhere(t, nullptr, 0);
  SycMessage(MSG_TRACE, "%s %s\n", mark, item_dump(item, 1, 1));
}

// A handle gives back an untyped pointer, so these four casts are valid only after the caller has
// checked the method of the line. The result can be null and is tested where it is used.
BinIn* bin_in(const SycTask* t) { return static_cast<BinIn*>(handle_get(t->in_handle)); }
BinOut* bin_out(const SycTask* t) { return static_cast<BinOut*>(handle_get(t->out_handle)); }
SykBuft* ring_in(const SycTask* t) { return static_cast<SykBuft*>(handle_get(t->in_handle)); }
SykBuft* ring_out(const SycTask* t) { return static_cast<SykBuft*>(handle_get(t->out_handle)); }

// Frees an acquired block and clears the item; other items stay as they are.
void drop_owned(SycItem* item) {
  // A negative length alone does not prove ownership: next_item delivers ring items with a
  // negative length and no address, and their block still belongs to the ring.
  if (item->length < 0 && item->data != 0) {
    free(item_ptr(*item));
    item->length = 0;
    item->data = 0;
  }
}

// Frees the payload still held in the ring's last taken slot.
void drop_ring_last(SykBuft* ring) {
  if (ring == nullptr) return;
  SycItem* last = SykBuftLast(ring);
  // The slot keeps its block after the item is taken, until the payload is read to its end, kept
  // or discarded. Clearing the slot afterwards means that a second call frees nothing.
  if (last->length != 0) free(item_ptr(*last));
  last->length = 0;
  last->data = 0;
}

// Reads and drops n bytes in pieces; 1 when they all came.
int read_drop(int fd, int n, int strict) {
  char piece[kPiece];
  while (n > 0) {
    // For n = 1200 the parts are 512, 512 and 176. SykReadN gives either the full part or a
    // negative code here, so a different result is a failure.
    int part = n < kPiece ? n : kPiece;
    if (SykReadN(fd, piece, part, 1, strict) != part) return 0;
    n -= part;
  }
  return 1;
}

// Which message and status bits a failed discard reports.
struct DiscardFault {
  int bits;
  const char* read_text;
};

// Discards the unread payload bytes of the current item. A file that cannot
// seek (a pipe) is read and dropped instead. 1 done, 0 failed (reported).
int discard_pending(SycTask* t, const DiscardFault& fault) {
  // Only the unread rest counts: of a 100-byte payload with 40 bytes read, n is 60, and a seek by
  // 60 from the current position lands on the next record.
  int n = t->in_pending;
  if (n <= 0) return 1;
  if (is_binary(t->in_method)) {
    BinIn* b = bin_in(t);
    if (b == nullptr) return 1;
    // A held payload has already been read from the descriptor in full. Seeking or reading here
    // would jump over the records that follow it, so freeing the block is the whole discard.
    if (b->held != nullptr) {
      free(b->held);
      b->held = nullptr;
      b->held_size = 0;
    } else if (t->in_method == SYC_ITF_SYC && lseek(b->fd, n, SEEK_CUR) >= 0) {
      // skipped by one seek
    } else if (t->in_method == SYC_ITF_SYC && errno != ESPIPE) {
      lose(t, fault.bits, "-> erreur interne, seek impossible.\n");
      return 0;
    } else if (!read_drop(b->fd, n, t->in_method <= SYC_ITF_SYC1)) {
      lose(t, fault.bits, "%s", fault.read_text);
      return 0;
    }
  } else if (t->in_method == SYC_ITF_BUFT) {
    drop_ring_last(ring_in(t));
  }
  t->in_pending = 0;
  return 1;
}

// The same discard is reported in two ways: next_item uses SYC_ERR_INPUT, while SycSkip and
// SycPurge use SYC_ERR_DATA.
const DiscardFault kGetFault{SYC_ERR_INPUT, "-> fin d'entree en cours de lecture d'item.\n"};
const DiscardFault kSkipFault{SYC_ERR_DATA, "-> fin d'entree inattendue.\n"};

void put16(uint8_t* p, int v) {
  int16_t x = static_cast<int16_t>(v);
  memcpy(p, &x, 2);
}

// Sends the master a flow notice (SMOD) about this task's position.
void flow_command(SycTask* t, int32_t go_state, int all_upstream, int step_back) {
  // go_state takes bytes 0 to 3, then the 16-bit fields follow from byte 4 to byte 13. The last
  // two bytes stay zero.
  uint8_t payload[16] = {};
  memcpy(payload, &go_state, 4);
  put16(payload + 4, all_upstream);
  put16(payload + 6, step_back);
  put16(payload + 8, t->set);
  put16(payload + 10, t->channel);
  put16(payload + 12, t->index);
  SycCommand(t, 0, 0, SYC_CMD_SMOD, sizeof payload, payload);
}

// Nothing available on a non-blocking binary input: wait 250 ms, then give
// one SYC_NIP, then stay idle until an item comes.
SycItem wait_binary(SycTask* t, BinIn* b) {
  SycTime now;
  SykNow(&now);
  if (b->wait == 0) {
    b->wait = 1;
    b->deadline = time_add_ms(now, kWaitMs);
  } else if (b->wait == 1) {
    if (time_diff_ms(now, b->deadline) > 0) {
      b->wait = 2;
      return item_inline(SYC_NIP, 0);
    }
  } else {
    t->idle = 1;
  }
  return kNone;
}

// Next item of a binary input; 0 after a reported failure.
int get_binary(SycTask* t, SycItem* out) {
  BinIn* b = bin_in(t);
  if (b == nullptr) {
    lose(t, SYC_ERR_INPUT, "-> erreur sur stream d'entree.\n");
    return 0;
  }
  // Methods up to SYC_ITF_SYC1 wait for the whole header. For the others SykReadN makes one read
  // and completes the header only if that read brought a part of it.
  const bool full_reads = t->in_method <= SYC_ITF_SYC1;
  for (;;) {
    uint8_t head[4];
    int r = SykReadN(b->fd, head, 4, full_reads, full_reads);
    if (r == -3) {
      lose(t, SYC_ERR_INPUT, "-> erreur sur stream d'entree.\n");
      return 0;
    }
    // The end of the stream reaches the caller as an ordinary SYC_FIN item with the reason
    // SYC_END_STREAM. An end inside the inline value, further down, is reported as a loss instead.
    if (r == -1) {
      *out = item_inline(SYC_FIN, SYC_END_STREAM);
      return 1;
    }
    if (r == -2) {
      *out = wait_binary(t, b);
      return 1;
    }
    b->wait = 0;
    uint16_t type;
    int16_t length;
    memcpy(&type, head, 2);
    memcpy(&length, head + 2, 2);
    if (!b->same_order) {
      bswap16_n(&type, 1);
      bswap16_n(&length, 1);
    }
    // The sign is a mark of ownership used in memory only. Records carry a plain byte count, so a
    // negative one cannot be followed and the input is given up.
    if (length < 0) {
      lose(t, SYC_ERR_INPUT, "-> item monstrueux sur stream d'entree.\n");
      return 0;
    }
    if (length > 0) {
      // The conversion needs the complete payload, so it is read now and later served from memory
      // by SycRead and SycKeep. A payload in this machine's order stays in the descriptor until
      // someone asks for it.
      if (!b->same_order) {
        uint8_t* block = static_cast<uint8_t*>(malloc(length));
        if (block == nullptr) {
          lose(t, SYC_ERR_MEMORY, "-> erreur de malloc dans SycGet().\n");
          return 0;
        }
        if (SykReadN(b->fd, block, length, 1, full_reads) != length) {
          free(block);
          lose(t, SYC_ERR_DATA, "-> erreur sur stream d'entree.\n");
          return 0;
        }
        SycItem held{type, length, reinterpret_cast<uintptr_t>(block)};
        // The count inside the payload is checked during conversion, so a bad block is freed here
        // and does not become held.
        if (!item_swap(held)) {
          free(block);
          lose(t, SYC_ERR_DATA, "-> item monstrueux sur stream d'entree.\n");
          return 0;
        }
        b->held = block;
        b->held_size = length;
      }
      *out = SycItem{type, length, 0};
      return 1;
    }
    uint32_t value;
    r = SykReadN(b->fd, &value, 4, 1, full_reads);
    if (r == -1) {
      lose(t, SYC_ERR_INPUT, "-> fin d'entree en cours de lecture d'item.\n");
      return 0;
    }
    if (r != 4) {
      lose(t, SYC_ERR_INPUT, "-> erreur sur stream d'entree.\n");
      return 0;
    }
    // The mark can be read before the order is known. Its type bytes are 01 01, the same in either
    // order, its length is 0, and its value is only compared with zero: 01 00 00 00 selects this
    // machine's order, four zero bytes select big-endian. The record itself is not delivered, and
    // the new order holds for the records after it.
    if (type == SYC_C_BOUT) {
      b->same_order = value != 0 ? 1 : 0;
      continue;
    }
    SycItem item{type, 0, value};
    if (!b->same_order) item_swap(item);
    *out = item;
    return 1;
  }
}

// SycGet without the status check (the purge reads on through reason bits).
SycItem next_item(SycTask* t) {
  // A negative in_pending means that the input is closed. Status bits below 16 do not stop this
  // function, so SycPurge can read on where SycGet would already return nothing.
  if (t->in_pending < 0 || t->in_method == SYC_ITF_NULL || t->status >= 16) return kNone;
  // What the caller left unread has to go first, or the next header would be taken from the middle
  // of the old payload.
  if (t->in_pending > 0 && !discard_pending(t, kGetFault)) return kNone;
  t->in_pending = 0;
  t->idle = 0;

  SycItem item = kNone;
  bool low = false, empty = false;
  if (is_binary(t->in_method)) {
    if (!get_binary(t, &item)) return kNone;
  } else if (t->in_method == SYC_ITF_PLAIN) {
    SycModule* m = t->module;
    if (m == nullptr || m->GetItem == nullptr) {
      lose(t, SYC_ERR_INTERNAL, "-> erreur interne, methode de transfert inconnue (%d).\n",
           t->in_method);
      return kNone;
    }
    item = m->GetItem(t, handle_get(t->in_handle));
    // A module reports its own failure as a SYC_FIN with a reason of 16 or more. That reason goes
    // into the status and the caller sees an empty item; a smaller reason is delivered like other
    // items.
    if (item.type == SYC_FIN && item_value(item) >= 16) {
      t->status += static_cast<int>(item_value(item));
      return kNone;
    }
  } else if (t->in_method == SYC_ITF_BUFT) {
    SykBuft* ring = ring_in(t);
    if (ring == nullptr) return kNone;
    // Counted before the take, because taking the last item also leaves the ring empty.
    empty = SykBuftCount(ring) == 0;
    low = SykBuftGet(ring, &item) == 1;
    if (empty) t->idle = 1;
    // The block stays in the ring's last slot, so the address is withheld: a 20-byte payload
    // arrives as length -20 with data 0. SycSkip tells it from an owned block by the missing
    // address.
    if (item.length != 0) item = SycItem{item.type, static_cast<int16_t>(-item.length), 0};
  } else {
    lose(t, SYC_ERR_INTERNAL, "-> erreur interne, methode de transfert inconnue (%d).\n",
         t->in_method);
    return kNone;
  }

  t->in_pending = item_bytes(item);
  t->read_count++;
  // Repeated empty reads by the same task would flood the trace, so an empty item is shown only
  // when another task read last.
  if (syc_msg.kernel_trace >= 4 && (item.type != SYC_NULL || t != syc_streams.last_read))
    trace_item(t, "<", item);
  syc_streams.last_read = t;
  // Sends go state 1 when the ring signals 1 on the take, was already empty, or a SYC_NIP came.
  // SycPut sends state 2 for the opposite case.
  if (t->flow_notice && (low || empty || item.type == SYC_NIP)) flow_command(t, 1, 1, 1);
  return item;
}

// Notes the signal format and a sound sample among the items of an external output.
void note_output(const SycItem& item, int bytes) {
  if (item.type == SYC_C_SIG) syc_streams.audio_format = 1;
  if (item.type != SYC_SIG || syc_streams.sound || bytes <= 0) return;
  const auto* p = static_cast<const uint8_t*>(item_ptr(item));
  // Zero bytes do not count as sound. The first nonzero byte sets the flag, and later payloads are
  // then not scanned.
  for (int i = 0; i < bytes && !syc_streams.sound; i++) syc_streams.sound = p[i] != 0;
}

void write_error(SycTask* t) {
  // errno is copied before the reporting calls, which could change it.
  int error = errno != 0 ? errno : EIO;
  lose(t, SYC_ERR_OUTPUT, "-> erreur %d sur stream de sortie.\n-> %s\n", error, strerror(error));
}

// Writes what the output block holds: true, or false after the loss of the
// channel (the block is emptied either way).
bool drain_out(SycTask* t, BinOut* o) {
  if (o == nullptr || o->used == 0) return true;
  errno = 0;
  const int r = item_file_bytes(o->fd, o->block, o->used);
  // Cleared before the result is examined, so bytes that failed are not written again by a later
  // flush or by the close.
  o->used = 0;
  if (r == 1) return true;
  if (errno == 0) errno = EIO;
  write_error(t);
  return false;
}
}  // namespace

SycItem SycGet(SycTask* task) {
  if (task->status != 0) return kNone;
  return next_item(task);
}

int SycRead(SycTask* t, void* buffer, int n) {
  if (t->status >= 16) return -1;
  if (t->in_pending <= 0 || t->in_method == SYC_ITF_NULL || t->status != 0) return 0;
  // A negative n asks for the same number of bytes as its positive value. The request is cut to
  // what is pending: 100 asked with 30 left gives 30.
  int count = n < 0 ? -n : n;
  if (count > t->in_pending) count = t->in_pending;
  if (count == 0) return 0;
  if (is_binary(t->in_method)) {
    BinIn* b = bin_in(t);
    if (b == nullptr) return -1;
    if (b->held != nullptr) {
      // Reading resumes where the last call stopped: with held_size 100 and 60 bytes pending, the
      // copy starts at offset 40.
      memcpy(buffer, b->held + (b->held_size - t->in_pending), count);
      if (count == t->in_pending) {
        free(b->held);
        b->held = nullptr;
        b->held_size = 0;
      }
    } else {
      int r = SykReadN(b->fd, buffer, count, 1, t->in_method <= SYC_ITF_SYC1);
      if (r != count) {
        lose(t, SYC_ERR_DATA, r == -1 ? "-> fin d'entree inattendue.\n"
                                      : "-> erreur sur stream d'entree.\n");
        return -1;
      }
    }
  } else if (t->in_method == SYC_ITF_PLAIN) {
    SycModule* m = t->module;
    int r = m != nullptr && m->GetData != nullptr
                ? m->GetData(t, handle_get(t->in_handle), count, buffer) : -1;
    // A module must deliver exactly the count asked for. After a shorter answer the position in
    // its payload is unknown, so the rest is given up as well.
    if (r != count) {
      t->status |= SYC_ERR_DATA;
      t->in_pending = 0;
      return -1;
    }
  } else if (t->in_method == SYC_ITF_BUFT) {
    SykBuft* ring = ring_in(t);
    if (ring == nullptr) return -1;
    SycItem* last = SykBuftLast(ring);
    const uint8_t* block = static_cast<const uint8_t*>(item_ptr(*last));
    memcpy(buffer, block + (item_bytes(*last) - t->in_pending), count);
    // The ring's slot owns the block until the last byte is copied. After a partial read it stays
    // there for the next SycRead, SycKeep or discard.
    if (count == t->in_pending) drop_ring_last(ring);
  } else {
    return 0;
  }
  t->in_pending -= count;
  return count;
}

// Turns the unread rest of the payload into a block owned by the item, with length -n and its
// address in data. Bytes already taken by SycRead are not part of it. SycSkip frees such a block,
// and SycPut uses it up.
int SycKeep(SycTask* t, SycItem* item) {
  if (t->status >= 16) return -1;
  if (t->in_pending <= 0 || t->in_method == SYC_ITF_NULL || t->status != 0 ||
      item->length == 0) {
    item->length = 0;
    return 0;
  }
  const int n = t->in_pending;
  uint8_t* block = nullptr;
  BinIn* b = is_binary(t->in_method) ? bin_in(t) : nullptr;
  if (b != nullptr && b->held != nullptr) {
    block = b->held;
    int done = b->held_size - n;
    // The unread bytes move to the front because free needs the address that malloc returned. With
    // 40 of 100 bytes read, bytes 40 to 99 move to 0 to 59; the areas overlap, hence memmove.
    if (done > 0) memmove(block, block + done, n);
    b->held = nullptr;
    b->held_size = 0;
  } else if (t->in_method == SYC_ITF_BUFT) {
    SykBuft* ring = ring_in(t);
    if (ring == nullptr) return -1;
    SycItem* last = SykBuftLast(ring);
    block = static_cast<uint8_t*>(item_ptr(*last));
    int done = item_bytes(*last) - n;
    if (done > 0) memmove(block, block + done, n);
    // The item owns the block from here on. If the slot kept its length and address,
    // drop_ring_last would free the same block later.
    last->length = 0;
    last->data = 0;
  } else if (b != nullptr || t->in_method == SYC_ITF_PLAIN) {
    block = static_cast<uint8_t*>(malloc(n));
    if (block == nullptr) {
      lose(t, SYC_ERR_MEMORY, "-> erreur de malloc dans SycKeep().\n");
      return -1;
    }
    int r;
    if (b != nullptr) {
      r = SykReadN(b->fd, block, n, 1, t->in_method <= SYC_ITF_SYC1);
      if (r != n) say(t, MSG_PERTE, r == -1 ? "-> fin d'entree inattendue.\n"
                                            : "-> erreur sur stream d'entree.\n");
    } else {
      SycModule* m = t->module;
      r = m != nullptr && m->GetData != nullptr
              ? m->GetData(t, handle_get(t->in_handle), n, block) : -1;
    }
    // A partial payload is not handed out: the block is freed, the item becomes empty, and nothing
    // stays pending.
    if (r != n) {
      free(block);
      item->length = 0;
      item->data = 0;
      t->status |= SYC_ERR_DATA;
      t->in_pending = 0;
      return -1;
    }
  } else {
    item->length = 0;
    return 0;
  }
  item->length = static_cast<int16_t>(-n);
  item->data = reinterpret_cast<uintptr_t>(block);
  t->in_pending = 0;
  return n;
}

void SycSkip(SycTask* t, SycItem* item) {
  // An owned block is independent of the input, so freeing it works whatever the status and leaves
  // in_pending alone. The code below deals with a payload that is still unread.
  if (item->length < 0 && item->data != 0) {
    drop_owned(item);
    return;
  }
  if (item->length == 0) return;
  if (t->in_pending > 0 && t->in_method != SYC_ITF_NULL && t->status == 0) {
    discard_pending(t, kSkipFault);
    // discard_pending keeps the count when it fails. Clearing it here stops the next call from
    // trying to discard the same bytes again.
    t->in_pending = 0;
    item->length = 0;
  }
}

// Gives the item a zeroed block of the announced size without reading the input; in_pending is
// unchanged and the caller fills the block. Length 20 becomes -20, and the call returns 20.
int SycTake(SycTask* t, SycItem* item) {
  if (item->length <= 0) {
    say(t, MSG_PERTE, "-> SycTake()pour une longueur de %d.\n", item->length);
    return -1;
  }
  void* block = calloc(1, item->length);
  if (block == nullptr) {
    say(t, MSG_PERTE, "-> erreur de malloc dans SycTake().\n");
    return -1;
  }
  item->data = reinterpret_cast<uintptr_t>(block);
  item->length = static_cast<int16_t>(-item->length);
  return -item->length;
}

int SycTrunc(SycTask* t, SycItem* item, int n) {
  // Only an owned block may be shortened, so an unread ring item, which has a negative length but
  // no address, is refused too.
  if (item->length >= 0 || item->data == 0) {
    say(t, MSG_ATTENTION, "-> SycTrunc() sur donnee non-Syc.\n");
    return -1;
  }
  if (n < 0 || n > -item->length) {
    say(t, MSG_ATTENTION, "-> longueur incorrecte dans SycTrunc().\n");
    return -1;
  }
  if (n == 0) {
    drop_owned(item);
    return 0;
  }
  // Only the count shrinks. The block keeps its address and its allocated size, which is all that
  // free needs.
  item->length = static_cast<int16_t>(-n);
  return n;
}

// An owned payload is used up by the call whether it succeeds or fails: it is freed or moves into
// the ring, and the item is emptied. A payload with a positive length stays with the caller, who
// must keep it valid during the call.
int SycPut(SycTask* t, SycItem* item) {
  if (item == nullptr) return 0;
  if (syc_msg.kernel_trace >= 4) trace_item(t, ">", *item);
  // An item straight from SycGet has a length but no address. Its payload must first be put in a
  // block, for instance by SycKeep, before the item can be sent on.
  if (item->length != 0 && item->data == 0) {
    say(t, MSG_PERTE, "-> transmission de donnees non acquises dans SycPut().\n");
    t->status |= SYC_ERR_INTERNAL;
    return -1;
  }
  const bool owned = item->length < 0;
  const int bytes = item_bytes(*item);
  // These items count as put and return their payload size although nothing is sent. The test
  // comes before the status check, so it also holds on a lost channel.
  if (item->type == SYC_NULL || item->type == SYC_NOP || t->out_state < 0 ||
      t->out_method == SYC_ITF_NULL) {
    t->put_count++;
    drop_owned(item);
    return bytes;
  }
  if (t->status >= 16) {
    drop_owned(item);
    return -1;
  }
  int result = -1;
  bool high = false;
  // Items that go into a ring are not noted.
  if (is_binary(t->out_method) || t->out_method == SYC_ITF_PLAIN) note_output(*item, bytes);
  if (is_binary(t->out_method)) {
    BinOut* o = bin_out(t);
    // Gives write_error a reason when the handle has no state: result is then still -1 and no call
    // has set errno.
    errno = EBADF;
    if (o != nullptr && o->block != nullptr) {
      const int size = item_file_size(*item);
      if (o->used + size > kOutBlock && !drain_out(t, o)) {
        drop_owned(item);
        return -1;
      }
      result = item_file_record(*item, o->block + o->used);
      o->used += result;
    } else if (o != nullptr) {
      result = item_file_write(o->fd, *item, 0);
    }
    if (result < 0) {
      write_error(t);
      drop_owned(item);
      return -1;
    }
  } else if (t->out_method == SYC_ITF_PLAIN) {
    SycModule* m = t->module;
    if (m == nullptr || m->PutItem == nullptr) {
      lose(t, SYC_ERR_INTERNAL, "-> erreur interne, methode de transfert inconnue (%d).\n",
           t->out_method);
      drop_owned(item);
      return -1;
    }
    // The writer sees a payload as bytes kept by the caller: positive length.
    SycItem out{item->type, static_cast<int16_t>(bytes), item->data};
    // The reason reported when PutItem fails without setting errno itself.
    errno = EIO;
    result = m->PutItem(t, handle_get(t->out_handle), out);
    if (result < 0) {
      write_error(t);
      drop_owned(item);
      return -1;
    }
  } else if (t->out_method == SYC_ITF_BUFT) {
    SycItem queued{item->type, static_cast<int16_t>(bytes), item->data};
    // A queued block is freed later by the side that takes it from the ring, so it must not be the
    // caller's own. An owned block can move in as it is; another one is copied.
    if (bytes > 0 && !owned) {
      void* copy = malloc(bytes);
      if (copy == nullptr) {
        lose(t, SYC_ERR_MEMORY, "-> erreur de malloc dans SycPut()/SYC_ITF_BUFT.\n");
        return -1;
      }
      memcpy(copy, item_ptr(*item), bytes);
      queued.data = reinterpret_cast<uintptr_t>(copy);
    }
    SykBuft* ring = ring_out(t);
    // A step may put more items than a ring holds (one long text, a held
    // stretch released at once). When the ring is full, the next task takes
    // what is queued first, so no item is refused by a full ring.
    if (ring != nullptr && t->next_run != nullptr && SykBuftCount(ring) >= SYC_GO_MAX_ITEM)
      SycFlush(t);
    int r = ring != nullptr && t->status < 16 ? SykBuftPut(ring, queued) : -1;
    if (r < 0 && t->status >= 16) {  // the next task lost the channel meanwhile
      // Only a copy made above is freed here. For an owned item queued.data is the item's own
      // block, which drop_owned frees, so freeing it here too would free it twice.
      if (bytes > 0 && !owned) free(item_ptr(queued));
      drop_owned(item);
      return -1;
    }
    if (r < 0) {
      lose(t, SYC_ERR_OUTPUT,
           "-> full buffer in SycPut()/SYC_ITF_BUFT. Increase SYC_GO_MAX_ITEM value ( greater "
           "than %d) in global/syc/sykimpl\n",
           t->put_count);
      if (bytes > 0 && !owned) free(item_ptr(queued));
      drop_owned(item);
      return -1;
    }
    high = r == 1;
    result = bytes + 8;
    // The ring has the block now. Emptying the item keeps the drop_owned call below from freeing
    // it while it is queued.
    if (owned) {
      item->length = 0;
      item->data = 0;
    }
  } else {
    lose(t, SYC_ERR_INTERNAL, "-> erreur interne, methode de transfert inconnue (%d).\n",
         t->out_method);
    drop_owned(item);
    return -1;
  }
  t->out_state = 0;
  t->put_count++;
  drop_owned(item);
  // The notice goes out once when the ring signals 1 on a put, and is not repeated while go_state
  // stays SYC_GO_FULL.
  if (high && t->go_state != SYC_GO_FULL) {
    flow_command(t, 2, 0, 0);
    t->go_state = SYC_GO_FULL;
  }
  return result;
}

void SycFin(SycTask* t, int reason) {
  // On a lost channel no end item can be sent any more, so the reason is only added to the status.
  if (t->status >= 16) {
    t->status |= reason;
    return;
  }
  t->fins++;
  t->go_flag = 0;
  SycItem fin = item_inline(SYC_FIN, static_cast<uint32_t>(reason));
  SycPut(t, &fin);
  t->flushes = 0;
  // With a next task the SYC_FIN item carries the reason along. The last task has no one to pass
  // it to, so its own status takes the reason, and SycGet then returns nothing more.
  if (t->next_task == nullptr) t->status |= reason;
}

void SycWait(SycTask* t) {
  t->empty_reads++;
  t->go_flag = 0;
}

void SycCommit(SycTask* t) {
  t->commits++;
  t->go_flag = 0;
}

void SycResetCounts(SycTask* t) {
  t->put_count = 0;
  t->commits = 0;
}

int SycStatus(SycTask* t) {
  // Traced only when another task asks than the time before, so a task that polls its status does
  // not fill the trace.
  if (syc_streams.kernel_running && syc_msg.kernel_trace >= 3 && t != syc_streams.last_status) {
    SycWhere(t, nullptr, 0);
    SycMessage(MSG_TRACE, "<- x%x\n", t->status);
  }
  syc_streams.last_status = t;
  return t->status;
}

void SykFlushOut(SycTask* t) {
  // The handle is cast by method, so the open state and the method are tested before bin_out is
  // used.
  if (t != nullptr && t->out_state >= 0 && is_binary(t->out_method)) drain_out(t, bin_out(t));
}

void SycFlush(SycTask* t) {
  // Comes first and does not depend on the status, so gathered records are written even when the
  // next task is not run.
  SykFlushOut(t);
  SycTask* next = t->next_task;
  if (t->status < 16 && next != nullptr) {
    if (syc_msg.kernel_trace >= 3) {
      static const char* const kSets[] = {" in", "syn", "out"};
      const char* set = next->set >= 0 && next->set <= 2 ? kSets[next->set] : "???";
      SycMessage(MSG_TRACE, "-> %10s:%s[%d][%d]\n", next->name ? next->name : "", set,
                 next->channel, next->index);
    }
    next->go_calls = 0;
    // The status of the next task is merged into this one. That is how SycPut learns, after
    // flushing a full ring, that the channel was lost further down.
    if (t->next_run != nullptr) t->status |= t->next_run(next);
  }
  t->put_count = 0;
  t->commits = 0;
  t->flushes++;
}

void SycPurge(SycTask* t, int depth) {
  if (syc_msg.kernel_trace >= 3) SycMessage(MSG_TRACE, "PURGE");
  if (t->in_pending < 0 || t->in_method == SYC_ITF_NULL || t->status >= 16) return;
  // The pending payload goes at whatever depth. What else is dropped depends on the method: a ring
  // needs depth 1, SYC_ITF_SYC needs 3, and the other binary methods and plain input need 2.
  if (!discard_pending(t, kSkipFault)) return;
  if (t->in_method == SYC_ITF_SYC) {
    BinIn* b = bin_in(t);
    if (depth < 3 || b == nullptr) return;
    if (b->held != nullptr) {
      free(b->held);
      b->held = nullptr;
      b->held_size = 0;
    }
    if (lseek(b->fd, 0, SEEK_END) >= 0) return;
    if (errno == ESPIPE) {
      // A pipe: everything up to its end is dropped, as a seek would.
      char piece[kPiece];
      int r;
      // The negative size makes SykReadN return what one read brings, so a last piece shorter than
      // 512 bytes is accepted. The loop ends on -1 at the end of the pipe; another negative code
      // is a failure.
      while ((r = SykReadN(b->fd, piece, -kPiece, 0, 0)) > 0) {
      }
      if (r != -1) lose(t, SYC_ERR_INTERNAL, "-> erreur interne, seek de purge impossible.\n");
      return;
    }
    lose(t, SYC_ERR_INTERNAL, "-> erreur interne, seek de purge impossible.\n");
  } else if (is_binary(t->in_method) || t->in_method == SYC_ITF_PLAIN) {
    if (depth < 2) return;
    const bool plain = t->in_method == SYC_ITF_PLAIN;
    for (;;) {
      // Each call discards the payload of the item before it, so only the payload of the last item
      // is left for the discard after the loop. Reading goes on through status bits below 16.
      SycItem item = next_item(t);
      if (t->status >= 16 || item.type == SYC_NULL || item.type == SYC_PURGE) break;
      // A binary stream can carry several SYC_FIN items, and only the one for the end of the
      // stream stops the purge. Plain input stops at its first.
      if (item.type == SYC_FIN && (plain || item_value(item) == SYC_END_STREAM)) break;
      if (plain && item.type == SYC_NIP) break;
    }
    discard_pending(t, kSkipFault);
  } else if (t->in_method == SYC_ITF_BUFT) {
    if (depth < 1) return;
    SykBuft* ring = ring_in(t);
    SycItem item;
    while (ring != nullptr && SykBuftCount(ring) > 0) {
      SykBuftGet(ring, &item);
      // The slot is the only holder of the block, so it is freed before the next take.
      drop_ring_last(ring);
      // Items queued behind the first SYC_FIN stay in the ring.
      if (item.type == SYC_FIN) break;
    }
  }
}

namespace {
// Releases what an input line holds: descriptor, held payload, ring.
void close_in_state(SycTask* t, void* state) {
  // The method decides what type state points to, so in_method must still be the one the line was
  // opened with.
  if (is_binary(t->in_method)) {
    BinIn* b = static_cast<BinIn*>(state);
    if (b != nullptr) {
      if (b->fd > 0) close(b->fd);  // standard input stays open
      free(b->held);
      free(b);
    }
  } else if (t->in_method == SYC_ITF_PLAIN) {
    if (state != nullptr && t->module != nullptr && t->module->CloseIn != nullptr)
      t->module->CloseIn(t, state);
  } else if (t->in_method == SYC_ITF_BUFT) {
    SykBuftFree(static_cast<SykBuft*>(state));
  }
}

// Releases what an output line holds.
void close_out_state(SycTask* t, void* state) {
  if (is_binary(t->out_method)) {
    BinOut* o = static_cast<BinOut*>(state);
    if (o != nullptr) {
      // Gathered records are written while the descriptor is still open and the block still
      // exists. A failure here is reported but does not stop the release.
      drain_out(t, o);
      free(o->block);
      // Standard streams stay open; a file that does not close has lost what
      // was written to it.
      if (o->fd > 2 && close(o->fd) != 0) {
        const int err = errno;
        say(t, MSG_PERTE, "-> erreur a la fermeture de la sortie.\n-> %s\n", strerror(err));
      }
      free(o);
    }
  } else if (t->out_method == SYC_ITF_PLAIN) {
    if (state != nullptr && t->module != nullptr && t->module->CloseOut != nullptr)
      t->module->CloseOut(t, state);
  } else if (t->out_method == SYC_ITF_BUFT) {
    SykBuftFree(static_cast<SykBuft*>(state));
  }
}

// The state of the methods both directions open alike: a new rotating buffer
// for SYC_ITF_BUFT, none for SYC_ITF_NULL. 1, or 0 reported (no memory, or
// a method that does not exist).
int open_shared(SycTask* t, int method, void** state) {
  if (method == SYC_ITF_BUFT) {
    *state = SykBuftNew();
    if (*state == nullptr) {
      say(t, MSG_PERTE, "-> erreur de malloc() pour buffer tournant.\n");
      return 0;
    }
  } else if (method != SYC_ITF_NULL) {
    say(t, MSG_PERTE, "-> erreur interne, methode de transfert inconnue (%d).\n", method);
    return 0;
  }
  return 1;
}

// Traces the opening of a line on the named file (rotating buffers and null
// lines are not traced).
void trace_open(SycTask* t, int method, const char* file) {
  if (syc_msg.kernel_trace >= 1 && method != SYC_ITF_BUFT && method != SYC_ITF_NULL) {
    SycWhere(t, nullptr, 0);
    SycMessage(MSG_TRACE, "OUVERTURE sur %s par methode %d.\n", file, method);
  }
}
}  // namespace

int SykOpenIn(SycTask* t, const char* name) {
  const char* shown = name != nullptr ? name : "";
  if (t->in_pending >= 0) {
    say(t, MSG_PERTE, "-> try to open ( \"%s\")  yet opened input.\n", shown);
    return 0;
  }
  const int method = t->in_method;
  void* state = nullptr;
  if (is_binary(method)) {
    BinIn* b = static_cast<BinIn*>(calloc(1, sizeof(BinIn)));
    if (b == nullptr) {
      say(t, MSG_PERTE, "-> impossible to get memory for input  %s.\n", shown);
      return 0;
    }
    b->fd = -1;
    b->wait = 2;
    SykNow(&b->deadline);
    // Holds until a SYC_C_BOUT record says otherwise, so a stream without one is read in this
    // machine's order.
    b->same_order = 1;
    if (method != SYC_ITF_STATE) {
      // An empty or null name selects standard input.
      b->fd = *shown != '\0' ? open(shown, O_RDONLY) : 0;
      if (b->fd < 0) {
        say(t, MSG_PERTE, "-> impossible to open  %s.\n", shown);
        free(b);
        return 0;
      }
    }
    state = b;
  } else if (method == SYC_ITF_PLAIN) {
    SycModule* m = t->module;
    state = m != nullptr && m->OpenIn != nullptr ? m->OpenIn(t, name) : nullptr;
    if (state == nullptr) {
      say(t, MSG_PERTE, "-> impossible d'ouvrir l'entree %s.\n", shown);
      return 0;
    }
  } else if (!open_shared(t, method, &state)) {
    return 0;
  }
  t->in_handle = 0;
  if (state != nullptr) {
    t->in_handle = handle_new(state);
    if (t->in_handle == 0) {
      say(t, MSG_PERTE, "-> impossible to get memory for input  %s.\n", shown);
      // Without a handle SykCloseIn could not reach the state later, so it is released here.
      close_in_state(t, state);
      return 0;
    }
  }
  trace_open(t, method, *shown ? shown : "stdin");
  // Set last, because a value of 0 or more is what marks the input as open. After a failure above
  // it is still negative and the open can be tried again.
  t->in_pending = 0;
  return 1;
}

namespace {
// Writes the byte-order mark of a new binary output. 1, or 0 reported.
int open_mark(SycTask* t, int fd) {
  static const uint8_t kMark[8] = {0x01, 0x01, 0, 0, 0x01, 0, 0, 0};
  // SYC_ITF_NBLK allows four tries in all, made without a pause; the other methods get one. A
  // stream that takes nothing ends the attempts at once.
  int tries = t->out_method == SYC_ITF_NBLK ? 1 + kOpenRetries : 1;
  for (int i = 0; i < tries; ++i) {
    int r = item_file_bytes(fd, kMark, sizeof kMark);
    if (r == 1) return 1;
    if (r == 0) {
      lose(t, SYC_ERR_OUTPUT, "-> cloture inattendue du stream de sortie a son ouverture\n");
      return 0;
    }
  }
  const int err = errno != 0 ? errno : EIO;
  lose(t, SYC_ERR_OUTPUT, "-> erreur sur stream de sortie a son ouverture.\n-> %s\n", strerror(err));
  return 0;
}
}  // namespace

int SykOpenOut(SycTask* t, const char* name) {
  const char* shown = name != nullptr ? name : "";
  if (t->out_state >= 0) {
    say(t, MSG_PERTE, "-> tentative d'ouverture (sur \"%s\") d'une sortie deja ouverte.\n",
        shown);
    return 0;
  }
  const int method = t->out_method;
  void* state = nullptr;
  if (is_binary(method)) {
    int fd = -1;
    if (method != SYC_ITF_STATE) {
      fd = *shown != '\0' ? open(shown, O_WRONLY | O_CREAT | O_TRUNC, 0640) : 1;
      if (fd < 0) {
        const int err = errno;
        say(t, MSG_PERTE, "-> impossible d'ouvrir la sortie %s.\n-> %s: %s\n", shown, shown,
            strerror(err));
        return 0;
      }
      // The mark goes straight to the descriptor before the block exists, so it precedes the
      // records that SycPut gathers.
      if (!open_mark(t, fd)) {
        if (fd > 1) close(fd);
        return 0;
      }
    }
    BinOut* o = static_cast<BinOut*>(malloc(sizeof(BinOut)));
    if (o == nullptr) {
      if (fd > 1) close(fd);
      say(t, MSG_PERTE, "-> impossible d'ouvrir la sortie %s.\n", shown);
      return 0;
    }
    o->fd = fd;
    o->used = 0;
    // A failed allocation is not an error here: with a null block SycPut writes each record
    // directly through item_file_write.
    o->block = fd >= 0 ? static_cast<uint8_t*>(malloc(kOutBlock)) : nullptr;
    state = o;
  } else if (method == SYC_ITF_PLAIN) {
    SycModule* m = t->module;
    // Cleared so that an errno left by an earlier call is not shown as the reason when OpenOut
    // fails without one.
    errno = 0;
    state = m != nullptr && m->OpenOut != nullptr ? m->OpenOut(t, name) : nullptr;
    if (state == nullptr) {
      // The reason, when the module's writer failed on the file itself.
      const int err = errno;
      if (err != 0)
        say(t, MSG_PERTE, "-> impossible d'ouvrir la sortie %s.\n-> %s: %s\n", shown, shown,
            strerror(err));
      else
        say(t, MSG_PERTE, "-> impossible d'ouvrir la sortie %s.\n", shown);
      return 0;
    }
  } else if (!open_shared(t, method, &state)) {
    return 0;
  }
  t->out_handle = 0;
  if (state != nullptr) {
    t->out_handle = handle_new(state);
    if (t->out_handle == 0) {
      say(t, MSG_PERTE, "-> impossible d'ouvrir la sortie %s.\n", shown);
      close_out_state(t, state);
      return 0;
    }
  }
  trace_open(t, method, *shown ? shown : "stdout");
  t->out_state = 0;
  return 1;
}


void SykCloseIn(SycTask* t) {
  if (t->in_pending < 0) return;
  // The state is fetched and released while the handle still leads to it; the handle is freed
  // after that.
  close_in_state(t, handle_get(t->in_handle));
  handle_free(t->in_handle);
  t->in_handle = 0;
  // Marks the line as closed: a second close returns at once, and SycGet gives empty items until
  // it is opened again.
  t->in_pending = -1;
  t->idle = 1;
  if (syc_msg.kernel_trace >= 1 && t->in_method != SYC_ITF_BUFT && t->in_method != SYC_ITF_NULL) {
    SycWhere(t, nullptr, 0);
    SycMessage(MSG_TRACE, "FERMETURE\n");
  }
}

void SykCloseOut(SycTask* t) {
  if (t->out_state < 0) return;
  close_out_state(t, handle_get(t->out_handle));
  handle_free(t->out_handle);
  t->out_handle = 0;
  t->out_state = -1;
  if (syc_msg.kernel_trace >= 1 && t->out_method != SYC_ITF_BUFT &&
      t->out_method != SYC_ITF_NULL) {
    SycWhere(t, nullptr, 0);
    SycMessage(MSG_TRACE, "FERMETURE\n");
  }
}

int SycSetInput(SycTask* t, int plain) {
  if (t->set != SYC_SET_IN) return 0;
  // A ring input keeps its method, while a binary one is replaced. The type of the state behind
  // in_handle follows in_method, so this choice belongs before SykOpenIn.
  if (t->in_method != SYC_ITF_BUFT) t->in_method = plain ? SYC_ITF_PLAIN : SYC_ITF_NULL;
  return 1;
}

// Returns the number of bytes read, -1 at the end of the stream, or -3 when a read fails. A call
// that is both non-blocking and strict reads nothing and returns -2. The sign of n matters only
// without blocking, where a negative n accepts a short read.
int SykReadN(int fd, void* buffer, int n, int blocking, int strict) {
  char* p = static_cast<char*>(buffer);
  int want = n < 0 ? -n : n;
  if (blocking) {
    int got = 0;
    while (got < want) {
      ssize_t r = read(fd, p + got, want - got);
      if (r == 0) return -1;
      if (r < 0) {
        // A read interrupted by a signal is repeated, except in strict mode, where it counts as a
        // failure.
        if (!strict && errno == EINTR) continue;
        return -3;
      }
      got += static_cast<int>(r);
    }
    return want;
  }
  if (strict) return -2;
  ssize_t r;
  do {
    r = read(fd, p, want);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -3;
  if (r == 0 && want > 0) return -1;
  if (n <= 0) return static_cast<int>(r);
  if (r < want) {
    // A record must not be left half read: if 1 of 4 bytes came, the other 3 are read here with
    // blocking. An end of the stream at this point is a failure, so it gives -3 and not -1.
    int rest = SykReadN(fd, p + r, want - static_cast<int>(r), 1, 1);
    if (rest < 0) return -3;
  }
  return n;
}

// Copies the time kept in syc_msg and does not ask the system clock, so two calls give the same
// time until that field is updated.
void SykNow(SycTime* now) { *now = syc_msg.now; }

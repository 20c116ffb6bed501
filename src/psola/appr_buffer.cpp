/*
 * Gathers speech items into a phrase, turns the phrase into dictionary units and hands the result
 * out in small batches. Items enter through appr_buffer_item, which ends a phrase when speech
 * follows a pause or when too many phonemes gather. Processing edits the UnitNodes first, then
 * rebuilds the phrase in the other of the task's two buffers, which becomes current, so a buffer
 * pointer fetched before processing must be fetched again. Payloads have one owner at a time: when
 * an item moves, the place it came from is set to SYC_NULL.
 */
#include "psola/appr_buffer.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "psola/appr_pitch.h"
#include "psola/appr_task.h"
#include "psola/axm_tree.h"
#include "psola/phoneme_rules.h"
#include "psola/unit_choice.h"
#include "psola/unit_rules.h"

namespace {
constexpr char kSource[] = "BUFFER";
constexpr int kMannerPause = 9;
constexpr int kClassPause = 1;

SycPhoData* pho_of(const SycItem& item) { return static_cast<SycPhoData*>(item_ptr(item)); }

const SycPhoneSet* set_of(const ApprTaskData* d) { return appr_phone_set(d->entry); }
const RulesRoot* rules_of(const ApprTaskData* d) { return appr_rules(d->entry); }

bool is_pause(const ApprTaskData* d, const SycPhoData* pho) {
  const SycPhoneSet* set = set_of(d);
  if (set == nullptr || pho == nullptr) return false;
  const int i = appr_phone_index(pho, set, rules_of(d));
  return i >= 0 && i < set->count && i < DICO_PHONES && set->cls[i] == kClassPause;
}

void free_node(UnitNode* node) {
  if (node == nullptr) return;
  unit_node_release(node);
  delete node;
}

// Both buffers to cap slots; on failure both keep their slots and capacity.
bool grow(ApprTaskData* d, int cap) {
  // Each block from realloc is stored at once because the old one may be gone, but capacity rises
  // only when both calls succeeded. If the second fails, the first buffer merely has more room
  // than its capacity says.
  for (PhraseBuffer& b : d->buffers) {
    if (b.capacity >= cap) continue;
    void* p = std::realloc(b.slots, sizeof(PhraseSlot) * static_cast<size_t>(cap));
    if (p == nullptr) return false;
    b.slots = static_cast<PhraseSlot*>(p);
  }
  for (PhraseBuffer& b : d->buffers)
    if (b.capacity < cap) b.capacity = cap;
  return true;
}

// Appends a slot (SYC_PHO items get their node): 0 or APPR_ERROR.
int append_slot(ApprTaskData* d, PhraseBuffer* b, SycItem* item) {
  // The caller must have made room, as capacity is not checked here. On failure count is unchanged
  // and the item still belongs to the caller.
  PhraseSlot& s = b->slots[b->count];
  s.item = *item;
  s.node = nullptr;
  if (item->type == SYC_PHO) {
    SycPhoData* pho = pho_of(*item);
    // Without segments a pause answers -1 from pho_start_pitch, so pho_smooth_joins leaves the
    // join into it alone. Its duration stays in seg[0], where merge_pause adds to it.
    if (is_pause(d, pho)) pho->n = 0;
    auto* node = new (std::nothrow) UnitNode{};
    if (node == nullptr) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_PERTE, "pb allocation memoire.\n");
      return APPR_ERROR;
    }
    node->data = pho;
    s.node = node;
    ++b->phonemes;
  }
  ++b->count;
  b->empty = 0;
  *item = SycItem{SYC_NULL, 0, 0};
  return 0;
}

// A pause phoneme after a buffered one merges into it: 1 when it did.
bool merge_pause(ApprTaskData* d, PhraseBuffer* b, SycItem* item, bool count_pause) {
  for (int i = b->count - 1; i >= 0; --i) {
    if (b->slots[i].item.type != SYC_PHO) continue;
    SycPhoData* last = pho_of(b->slots[i].item);
    if (!is_pause(d, last)) return false;
    const SycPhoData* pho = pho_of(*item);
    last->seg[0].dur = static_cast<uint8_t>(last->seg[0].dur + pho->seg[0].dur);
    // The total is 0 while only an opening pause is buffered. It must stay 0 then, or the first
    // speech phoneme would end a phrase that holds no speech.
    if (count_pause && b->pause != 0) b->pause += pho->seg[0].dur;
    SycSkip(d->task, item);
    return true;
  }
  return false;
}

// Appends a SYC_SIL slot of the value (room is kept for it).
int append_silence(ApprTaskData* d, uint32_t value) {
  SycItem sil = item_inline(SYC_SIL, value);
  PhraseBuffer* b = phrase_current(d);
  if (b->count >= b->capacity && !grow(d, b->capacity + 1)) return APPR_ERROR;
  return append_slot(d, b, &sil);
}

// Ends the phrase before the item, which is kept pending: 0 or an error.
int end_before(ApprTaskData* d, SycItem* item) {
  int status = appr_process_phrase(d);
  if (status != 0) return status;
  appr_put_phrase(d);
  d->pending = 1;
  d->held = *item;
  *item = SycItem{SYC_NULL, 0, 0};
  return 0;
}
}  // namespace

int appr_pause_phone(const SycPhoneSet* set) {
  if (set == nullptr) return 0;
  for (int i = 0; i < set->count && i < DICO_PHONES; ++i)
    if (set->manner[i] == kMannerPause) return i;
  return 0;
}

int phrase_buffers_open(ApprTaskData* d, int cap) {
  for (PhraseBuffer& b : d->buffers) {
    b = PhraseBuffer{};
    b.slots = static_cast<PhraseSlot*>(std::calloc(static_cast<size_t>(cap), sizeof(PhraseSlot)));
    if (b.slots == nullptr) {
      phrase_buffers_close(d);
      return 0;
    }
    b.capacity = cap;
    b.empty = 1;
  }
  d->current = 0;
  return 1;
}

void phrase_buffers_close(ApprTaskData* d) {
  for (PhraseBuffer& b : d->buffers) {
    if (b.slots != nullptr) phrase_release(d, &b);
    std::free(b.slots);
    b = PhraseBuffer{};
  }
}

PhraseBuffer* phrase_current(ApprTaskData* d) { return &d->buffers[d->current]; }

void phrase_reset(PhraseBuffer* b) {
  b->phonemes = b->first_unput = b->count = 0;
  b->empty = 1;
  b->pause = 0;
}

void phrase_release(ApprTaskData* d, PhraseBuffer* b) {
  if (!b->empty) {
    for (int i = b->first_unput; i < b->count; ++i) {
      PhraseSlot& s = b->slots[i];
      free_node(s.node);
      s.node = nullptr;
      SycSkip(d->task, &s.item);
      s.item = SycItem{SYC_NULL, 0, 0};
    }
  }
  phrase_reset(b);
}

// Pause durations add up until speech follows. After a speech phoneme, pauses of 20 and 30 leave
// one pause slot and a total of 50; the next speech phoneme then appends a SYC_SIL of 50, has the
// phrase processed and becomes the held item.
int appr_buffer_item(ApprTaskData* d, SycItem* item) {
  PhraseBuffer* b = phrase_current(d);
  if (!b->empty && item->type == SYC_PHO) {
    const SycPhoData* pho = pho_of(*item);
    if (is_pause(d, pho)) {
      if (merge_pause(d, b, item, true)) return 0;
      b->pause += pho->seg[0].dur;
    } else if (b->pause != 0) {
      const int status = append_silence(d, b->pause);
      return status != 0 ? status : end_before(d, item);
    }
  }
  d->done = 0;
  // The buffer grows once its free slots no longer exceed five per phoneme plus three. With 1500
  // slots and 240 phonemes that happens at 297 slots in use, and the new size is 1650. For a small
  // buffer a tenth may not do: with 10 slots, 6 in use and 2 phonemes, 11 does not exceed 6 + 2 +
  // 3, so 5 * 2 + 6 + 4 = 20 is taken. Either way append_slot finds a free slot.
  if (b->count >= b->capacity - 5 * b->phonemes - 3) {
    int cap = static_cast<int>(b->capacity * 1.1);
    if (cap <= b->count + b->phonemes + 3) cap = 5 * b->phonemes + b->count + 4;
    if (!grow(d, cap)) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_PERTE, "pb allocation memoire %s %d.\n", kSource, __LINE__);
      SycSkip(d->task, item);
      return 0;
    }
  }
  // The test comes before the append, so 248 phonemes fit and the next one cuts the phrase.
  if (item->type == SYC_PHO && b->phonemes > APPR_MAX_PHONEMES) {
    int status = appr_add_pause(d);
    if (status == 0) status = append_silence(d, 0);
    if (status == 0) status = appr_process_phrase(d);
    if (status != 0) return status;
    // If one batch did not empty the buffer, the item has to wait in held. Otherwise it starts a
    // new phrase at once, behind an opening pause.
    if (!appr_put_phrase(d)) {
      d->pending = 1;
      d->held = *item;
      *item = SycItem{SYC_NULL, 0, 0};
      return 0;
    }
    b = phrase_current(d);
    status = appr_add_pause(d);
    if (status != 0) return status;
    d->done = 0;
  }
  return append_slot(d, b, item);
}

int appr_append_item(ApprTaskData* d, SycItem* item) {
  PhraseBuffer* b = phrase_current(d);
  // Merging here leaves the pause total as it is, so a pause from appr_add_pause cannot make the
  // next phoneme end the phrase.
  if (!b->empty && item->type == SYC_PHO && is_pause(d, pho_of(*item)) && merge_pause(d, b, item, false)) return 0;
  d->done = 0;
  if (b->count >= b->capacity - 1) return 1;
  return append_slot(d, b, item);
}

int appr_add_pause(ApprTaskData* d) {
  const SycPhoneSet* set = set_of(d);
  SycItem item{SYC_PHO, static_cast<int16_t>(sizeof(SycPhoData)), 0};
  if (SycTake(d->task, &item) < 0) {
    SycWhere(d->task, kSource, __LINE__);
    SycMessage(MSG_PERTE, "pb reservation memoire.\n");
    return APPR_ERROR;
  }
  SycPhoData* pho = pho_of(item);
  const int phone = appr_pause_phone(set);
  pho->phoneme[0] = set != nullptr ? set->code[phone][0] : '#';
  pho->phoneme[1] = set != nullptr ? set->code[phone][1] : ' ';
  const int status = appr_append_item(d, &item);
  if (status == 0) return 0;
  // The item was not taken, so its payload is released here. Status 1 (buffer full) has no message
  // yet, while append_slot has already reported APPR_ERROR.
  SycSkip(d->task, &item);
  if (status == 1) {
    SycWhere(d->task, kSource, __LINE__);
    SycMessage(MSG_PERTE, "pb allocation memoire %s %d.\n", kSource, __LINE__);
  }
  return APPR_ERROR;
}

int appr_process_phrase(ApprTaskData* d) {
  // The voice number is checked before it indexes the flags. A phrase of a voice that is not
  // handled skips both steps and goes out of the same buffer as it was gathered.
  const int handled = d->voice.current >= 0 && d->voice.current < MAX_SYC_VOX && d->flags.flags[d->voice.current];
  if (handled && d->entry != nullptr) {
    if (!appr_prepare_phrase(d)) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_PERTE, "pb pour pretraiter le buffer!\n");
      return APPR_ERROR;
    }
    if (!appr_rebuild_phrase(d)) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_PERTE, "pb pour mettre a jour le buffer!\n");
      return APPR_ERROR;
    }
  }
  d->done = 1;
  return 0;
}

// Changes the nodes and the phoneme data they point to, but leaves the slots for
// appr_rebuild_phrase. The vector lists the nodes of known phones in order; the phoneme rules may
// rewrite it and answer the length that the later steps use.
int appr_prepare_phrase(ApprTaskData* d) {
  PhraseBuffer* b = phrase_current(d);
  const SycPhoneSet* set = set_of(d);
  const RulesRoot* rules = rules_of(d);
  const AxmBlock t = axm_block(d->entry);
  try {
    std::vector<PhraseEntry> phrase;
    phrase.reserve(static_cast<size_t>(b->phonemes));
    for (int i = 0; i < b->count; ++i) {
      PhraseSlot& s = b->slots[i];
      if (s.item.type != SYC_PHO || s.node == nullptr) continue;
      const SycPhoData* pho = pho_of(s.item);
      const int phone = appr_phone_index(pho, set, rules);
      // The data is the payload of the slot's item, which is released with the item, so the node
      // must not delete it.
      s.node->owns_data = 0;
      if (phone < 0) {
        // Not a phone of the voice: left out, so its neighbours join.
        s.node->phone = -1;
        // One bit for each two-byte code keeps an unknown phoneme from being reported again. The
        // code of "ab" is 0x61 | 0x62 << 8 = 25185, which is bit 1 of byte 3148.
        const unsigned code = static_cast<uint8_t>(pho->phoneme[0]) | static_cast<uint8_t>(pho->phoneme[1]) << 8;
        if (!(d->warned[code >> 3] & (1u << (code & 7)))) {
          d->warned[code >> 3] |= static_cast<uint8_t>(1u << (code & 7));
          SycWhere(d->task, nullptr, 0);
          SycMessage(MSG_ATTENTION, "phoneme inconnu de la voix: \"%.2s\", ignore.\n", pho->phoneme);
        }
        continue;
      }
      phrase.push_back(PhraseEntry{phone, s.node});
    }
    if (phrase.empty()) return 1;
    int a = phorule_apply(&phrase, rules, set, static_cast<int>(phrase.size()));
    if (a < 0) return 0;
    pho_smooth_joins(phrase.data(), a);
    if (!choix_units(t, set, phrase.data(), a)) return 0;
    if (appr_rules_have_externals(rules)) {
      // The second choice starts from clean nodes: no mark of the first stays.
      for (PhraseEntry& e : phrase) {
        if (e.node == nullptr) continue;
        e.node->count = 0;
        e.node->part = -1;
        std::memset(e.node->ids, 0, sizeof e.node->ids);
        std::memset(e.node->unit_phones, 0, sizeof e.node->unit_phones);
      }
      // The length is passed as -(a + 1): 12 becomes -13 and even 0 becomes -1, so the sign alone
      // marks the second pass.
      a = phorule_apply(&phrase, rules, set, -(a + 1));
      if (a < 0) return 0;
      if (!choix_units(t, set, phrase.data(), a)) return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

namespace {
// Output slots a buffered phrase needs: each live phoneme and its unit item.
int output_slots(const PhraseBuffer* b) {
  // One slot can carry a chain of nodes. A node that starts a unit, one without a unit and a
  // dropped one (phone -1) need 2 + 1 + 0 = 3 slots.
  int n = 0;
  for (int i = 0; i < b->count; ++i) {
    const PhraseSlot& s = b->slots[i];
    if (s.item.type != SYC_PHO || s.node == nullptr) {
      ++n;
      continue;
    }
    for (const UnitNode* node = s.node; node != nullptr; node = node->next)
      if (node->phone != -1) n += node->count >= 1 ? 2 : 1;
  }
  return n;
}

// Writes one phoneme of a node (and its unit item) into out: 1 or 0.
int write_node(ApprTaskData* d, PhraseBuffer* out, UnitNode* node, const SycPhoData* own) {
  const SycPhoneSet* set = set_of(d);
  SycItem item{SYC_PHO, static_cast<int16_t>(sizeof(SycPhoData)), 0};
  if (SycTake(d->task, &item) < 0) {
    SycWhere(d->task, kSource, __LINE__);
    SycMessage(MSG_PERTE, "pb reservation memoire.\n");
    return 0;
  }
  SycPhoData* pho = pho_of(item);
  const SycPhoData* from = node->data != nullptr ? node->data : own;
  int n = from->n < 0 ? 0 : from->n > MAX_SEGMENT ? MAX_SEGMENT : from->n;
  std::memcpy(pho, from, static_cast<size_t>(pho_length(n)));
  pho->n = static_cast<int16_t>(n);
  const int phone = node->phone;
  if (set != nullptr && phone >= 0 && phone < set->count && phone < DICO_PHONES) {
    pho->phoneme[0] = set->code[phone][0];
    pho->phoneme[1] = set->code[phone][1];
  }
  // This must follow the copy, since from may point to the data deleted here. Afterwards
  // node->data refers to the payload that the output slot owns.
  if (node->owns_data) delete node->data;
  node->owns_data = 0;
  node->data = pho;
  PhraseSlot& s = out->slots[out->count++];
  s.item = item;
  s.node = node;
  ++out->phonemes;
  out->empty = 0;
  if (node->count >= 1 && out->count < out->capacity) {
    SycItem uac{SYC_UAC_ID, static_cast<int16_t>(sizeof(SycUacIdData)), 0};
    if (SycTake(d->task, &uac) < 0) {
      SycWhere(d->task, kSource, __LINE__);
      SycMessage(MSG_PERTE, "pb reservation memoire.\n");
      return 0;
    }
    // The raw copy relies on UnitNode beginning with the fields of SycUacIdData in the same
    // layout.
    std::memcpy(item_ptr(uac), node, sizeof(SycUacIdData));
    out->slots[out->count++] = PhraseSlot{uac, nullptr};
  }
  return 1;
}

// Fills the unit item from a found or fallback unit.
void write_unit(SycItem& uac, const SycUacIdData& unit) {
  auto* id = static_cast<SycUacIdData*>(item_ptr(uac));
  id->count = unit.count;
  id->part = unit.part;
  for (int k = 0; k < unit.count && k < UAC_MAX_PHONES; ++k) id->ids[k] = unit.ids[k];
}
}  // namespace

// Moves items and nodes to the other buffer, then reads the units back from there, has the unit
// rules rewrite them and corrects the SYC_UAC_ID items. After a failed write the moving loop still
// runs to its end and frees the remaining nodes, so none is left behind when the input is reset.
int appr_rebuild_phrase(ApprTaskData* d) {
  PhraseBuffer* in = phrase_current(d);
  PhraseBuffer* out = &d->buffers[1 - d->current];
  phrase_release(d, out);
  const int need = output_slots(in);
  if (need >= out->capacity && !grow(d, need + 1)) {
    SycWhere(d->task, kSource, __LINE__);
    SycMessage(MSG_PERTE, "pb allocation memoire.\n");
    return 0;
  }
  int result = 1;
  for (int i = 0; i < in->count; ++i) {
    PhraseSlot& s = in->slots[i];
    if (s.item.type != SYC_PHO || s.node == nullptr) {
      out->slots[out->count++] = PhraseSlot{s.item, nullptr};
      out->empty = 0;
      s.item = SycItem{SYC_NULL, 0, 0};
      continue;
    }
    const SycPhoData own = pho_copy(pho_of(s.item));
    UnitNode* node = s.node;
    s.node = nullptr;
    while (node != nullptr) {
      UnitNode* next = node->next;
      node->next = nullptr;
      if (node->phone == -1 || result == 0) {
        free_node(node);
      } else if (!write_node(d, out, node, &own)) {
        free_node(node);
        result = 0;
      }
      node = next;
    }
  }
  // The input phonemes are released only now because node->data pointed to their payloads during
  // the copying. The other items have already moved.
  for (int i = 0; i < in->count; ++i) {
    PhraseSlot& s = in->slots[i];
    if (s.item.type == SYC_PHO) SycSkip(d->task, &s.item);
    s.item = SycItem{SYC_NULL, 0, 0};
  }
  phrase_reset(in);
  d->current = 1 - d->current;
  if (result == 0) return 0;

  // The units of the output, each with the slot of its unit item.
  int last = -1;
  for (int i = 0; i < out->count; ++i)
    if (out->slots[i].item.type == SYC_PHO) last = i;
  std::vector<UnitEntry> units;
  std::vector<int> items;
  try {
    // The last phoneme can close a unit but not start one. Neighbouring units share a phoneme:
    // with phonemes in slots 0, 2 and 4 and two-phone units, the first covers slots 0 and 2 and
    // the second 2 and 4, because the scan resumes at the unit's last phoneme.
    for (int i = 0; i < last;) {
      const PhraseSlot& s = out->slots[i];
      if (s.item.type != SYC_PHO || s.node == nullptr || s.node->count < 1) {
        ++i;
        continue;
      }
      UnitEntry u;
      u.count = s.node->count > UAC_MAX_PHONES ? UAC_MAX_PHONES : s.node->count;
      u.found = s.node->unit_phones[0] != UNIT_PLACEHOLDER;
      u.node = s.node;
      int j = i, k = 0;
      for (;;) {
        u.phones[k] = u.found ? s.node->unit_phones[k] : out->slots[j].node->phone;
        if (++k == u.count) break;
        // Steps over unit items and other non-phonemes. Reaching SYC_FIN or the end of the buffer
        // inside a unit means that nodes and slots disagree, which fails the phrase.
        do ++j;
        while (j < out->count && out->slots[j].item.type != SYC_PHO && out->slots[j].item.type != SYC_FIN);
        if (j >= out->count || out->slots[j].item.type != SYC_PHO) {
          SycWhere(d->task, kSource, __LINE__);
          SycMessage(MSG_PERTE, "incoherence lors de la constitution du buffer d'unites.\n");
          return 0;
        }
      }
      units.push_back(u);
      items.push_back(i + 1 < out->count && out->slots[i + 1].item.type == SYC_UAC_ID ? i + 1 : -1);
      i = j > i ? j : i + 1;
    }
    std::vector<UnitEntry> rewritten;
    if (!unirule_apply(set_of(d), units.data(), &rewritten, rules_of(d), static_cast<int>(units.size()))) return 0;
    const AxmBlock t = axm_block(d->entry);
    for (size_t u = 0; u < units.size(); ++u) {
      if (items[u] < 0) continue;
      SycItem& uac = out->slots[items[u]].item;
      const UnitEntry& was = units[u];
      const UnitEntry& now = rewritten[u];
      const bool changed = now.count != was.count ||
                           std::memcmp(now.phones, was.phones, sizeof(int) * static_cast<size_t>(was.count)) != 0;
      // A found unit that the rules left alone keeps the ids copied by write_node. A changed one
      // is looked up again and takes the fallback when the lookup fails or gives part -1. An
      // unfound one left unchanged goes straight to the fallback.
      if (!changed && was.found) continue;
      SycUacIdData unit{};
      if (changed && appr_lookup_unit(t, now.phones, now.count, &unit) == 1 && unit.part != -1) {
        write_unit(uac, unit);
        continue;
      }
      if (!appr_fallback_unit(t, &unit)) return 0;
      write_unit(uac, unit);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int appr_put_phrase(ApprTaskData* d) {
  PhraseBuffer* b = phrase_current(d);
  int put = 0;
  while (put < APPR_PUT_BATCH && b->first_unput < b->count) {
    PhraseSlot& s = b->slots[b->first_unput++];
    // Only the item goes out, so the node ends here. The slot is cleared before SycPut so that the
    // payload has no second owner.
    free_node(s.node);
    s.node = nullptr;
    SycItem item = s.item;
    s.item = SycItem{SYC_NULL, 0, 0};
    if (SycPut(d->task, &item) < 0) {
      SycWhere(d->task, nullptr, 0);
      SycMessage(MSG_ATTENTION, "erreur d'ecriture d'item.\n");
    }
    ++put;
  }
  // One commit covers the batch. A phrase of 25 slots takes three calls, which answer 0, 0 and 1.
  if (put > 0) SycCommit(d->task);
  if (b->first_unput < b->count) return 0;
  phrase_reset(b);
  return 1;
}

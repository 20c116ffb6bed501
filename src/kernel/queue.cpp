/*
 * Keeps items in a linked list of malloc cells, appended at the tail and taken from the head;
 * every removal goes through queue_out, so head and tail become null together.
 */
#include "kernel/queue.h"
#include <cstdlib>
#include "kernel/item_stream.h"

void queue_init(SycQueue* queue) {
  queue->head = nullptr;
  queue->tail = nullptr;
}

int queue_in(SycQueue* queue, SycTask* task, SycItem* item) {
  SycQueueCell* cell = static_cast<SycQueueCell*>(malloc(sizeof(SycQueueCell)));
  if (cell == nullptr) {
    SycWhere(task, "QUEUE", 50);
    SycMessage(MSG_PERTE, "erreur malloc: un 'wait' entrant dans une file d'attente dans QUEUE\n");
    return 0;
  }
  // A length with data 0 is payload still in the input; SycKeep must run before the copy below, so
  // that the cell holds the updated item.
  if (item->length != 0 && item->data == 0 && SycKeep(task, item) < 0) {
    free(cell);
    return 0;
  }
  cell->item = *item;
  cell->next = nullptr;
  if (queue->tail != nullptr) queue->tail->next = cell;
  else queue->head = cell;
  queue->tail = cell;
  return 1;
}

SycQueueCell* queue_out(SycQueue* queue) {
  SycQueueCell* cell = queue->head;
  if (cell == nullptr) return nullptr;
  queue->head = cell->next;
  // Without this, tail would still point at the cell the caller frees, and the next queue_in would
  // write to it.
  if (queue->head == nullptr) queue->tail = nullptr;
  cell->next = nullptr;
  return cell;
}

void queue_drop(SycQueue* queue, SycTask* task) {
  while (SycQueueCell* cell = queue_out(queue)) {
    // Only acquired blocks belong to the queue; a writer's bytes stay the writer's.
    if (cell->item.length < 0) SycSkip(task, &cell->item);
    free(cell);
  }
}

void queue_flush(SycQueue* queue, SycTask* task) {
  while (queue->head != nullptr) queue_put_one(queue, task);
}

void queue_put_one(SycQueue* queue, SycTask* task) {
  SycQueueCell* cell = queue_out(queue);
  if (cell == nullptr) return;
  SycPut(task, &cell->item);
  free(cell);
}

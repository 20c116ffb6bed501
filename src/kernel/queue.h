// The wait queue: items a task holds back, first in first out, while it
// decides what to put before them.
#pragma once
#include "kernel/module.h"

// One heap cell (malloc): a queued item, which owns its data as items do.
struct SycQueueCell {
  SycItem item;
  SycQueueCell* next;
};

// Head and tail cells, both null when empty.
struct SycQueue {
  SycQueueCell* head;
  SycQueueCell* tail;
};

// Empties the queue without freeing anything.
void queue_init(SycQueue* queue);
// Queues a copy of *item; payload bytes still in the input are acquired first
// (SycKeep, which updates *item), so the queue owns them. Returns 1, or 0
// (level-4 message) when no cell can be allocated or the payload cannot be
// acquired; then the item stays with the caller.
int queue_in(SycQueue* queue, SycTask* task, SycItem* item);
// The head cell, detached, or null; the caller frees it (free).
SycQueueCell* queue_out(SycQueue* queue);
// Releases every queued item's data, frees the cells, empties the queue.
void queue_drop(SycQueue* queue, SycTask* task);
// Puts every queued item in order, frees the cells, empties the queue.
void queue_flush(SycQueue* queue, SycTask* task);
// Puts the head item, if any, and frees its cell.
void queue_put_one(SycQueue* queue, SycTask* task);

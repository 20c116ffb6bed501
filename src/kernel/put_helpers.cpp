/*
 * Both helpers build an item on the stack and return the result of SycPut unchanged.
 */
#include "kernel/put_helpers.h"
#include "kernel/item_stream.h"

int put_item(int type, uintptr_t data, int length, SycTask* task) {
  SycItem item{static_cast<uint16_t>(type), static_cast<int16_t>(length), data};
  return SycPut(task, &item);
}

int put_mark(SycTask* task, int* counter) {
  SycItem mark = item_inline(SYC_SGM, item_subcode_value(SGM_PHR, *counter));
  int result = SycPut(task, &mark);
  // The counter advances whatever SycPut returned.
  ++*counter;
  if (*counter > SYC_MARK_LAST || *counter < 0) *counter = 0;
  return result;
}

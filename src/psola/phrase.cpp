// Release of the nodes of a phrase array.
#include "psola/phrase.h"

void unit_node_release(UnitNode* node) {
  if (!node) return;
  for (UnitNode* n = node->next; n;) {
    UnitNode* next = n->next;
    if (n->owns_data) delete n->data;
    delete n;
    n = next;
  }
  node->next = nullptr;
  if (node->owns_data) delete node->data;
  node->owns_data = 0;
  node->data = nullptr;
}

// Intrusive circular lists with a sentinel head, and the nesting tree built from them.
//
//   head <-> a <-> b <-> c <-> (head)      empty list: head.next == head.prev == &head
//
// A PathRecord's children are such a list; its link is its place among its siblings. Nothing here
// allocates, and every operation is constant time.
#include "vector/vector_internal.h"

namespace stamp {

ListLink* ListInit(ListLink* head) {
  head->next = head;
  head->prev = head;
  return head;
}

bool ListIsEmpty(const ListLink* head) { return head->next == head && head->prev == head; }

ListLink* ListInsertAfter(ListLink* node, ListLink* position) {
  ListLink* successor = position->next;
  node->next = successor;
  node->prev = position;
  position->next = node;
  successor->prev = node;
  return node;
}

ListLink* ListUnlink(ListLink* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node;
  node->prev = node;
  return node;
}

void AddChildFirst(PathRecord* parent, PathRecord* record) {
  record->parent = parent;
  ListInsertAfter(&record->link, &parent->children);
}

void AddChildAfter(PathRecord* parent, PathRecord* sibling, PathRecord* record) {
  record->parent = parent;
  ListInsertAfter(&record->link, sibling != nullptr ? &sibling->link : &parent->children);
}

void AddChildLast(PathRecord* parent, PathRecord* record) {
  // The last child, or the head itself when there is none: either way insert after head.prev.
  record->parent = parent;
  ListInsertAfter(&record->link, parent->children.prev);
}

PathRecord* PrevSibling(PathRecord* record) {
  if (record == nullptr || record->parent == nullptr) return nullptr;
  ListLink* prev = record->link.prev;
  if (prev == &record->parent->children || prev == &record->link) return nullptr;
  return RecordOf(prev);
}

}  // namespace stamp

#pragma once
// Attribute reads and writes of one store operation, gathered in one batch: the node's
// attributes are read once and written at most once, in one piece, so another thread never
// sees half of an operation's changes.

#include "storage/Node.h"

class AttrBatch {
 public:
  explicit AttrBatch(BNode* node) : node_(node) { node_->BeginAttrBatch(); }
  ~AttrBatch() { node_->EndAttrBatch(); }
  AttrBatch(const AttrBatch&) = delete;
  AttrBatch& operator=(const AttrBatch&) = delete;

  // Removes an attribute. A batch is laid over the attributes as they are when it ends, and a
  // removal counts only for an attribute the node has seen; setting it first makes the removal
  // hold also against a value that another thread wrote meanwhile.
  void Forget(const char* name) {
    node_->WriteAttr(name, B_RAW_TYPE, 0, "", 0);
    node_->RemoveAttr(name);
  }

 private:
  BNode* node_;
};

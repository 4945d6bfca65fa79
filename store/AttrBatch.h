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

 private:
  BNode* node_;
};

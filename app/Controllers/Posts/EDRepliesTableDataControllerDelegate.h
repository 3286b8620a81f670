#pragma once
// What the owner of a replies list hears of changed rows: one batch per change, framed by
// will-change and did-change. Every message is optional.

#include "Foundation/NSIndexPath.h"
#include "Model/EDDiscussionReply.h"

class EDRepliesTableDataController;

class EDRepliesTableDataControllerDelegate {
public:
  virtual ~EDRepliesTableDataControllerDelegate() = default;
  virtual void repliesDataControllerWillChangeData(EDRepliesTableDataController *) {}
  // At its new place.
  virtual void insertedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void deletedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void updatedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath &) {}
  virtual void movedReply(EDRepliesTableDataController *, const EDDiscussionReplyPtr &, const NSIndexPath & /*from*/,
                          const NSIndexPath & /*to*/) {}
  virtual void insertedSectionAtIndex(EDRepliesTableDataController *, NSUInteger) {}
  virtual void deletedSectionAtIndex(EDRepliesTableDataController *, NSUInteger) {}
  virtual void repliesDataControllerDidChangeData(EDRepliesTableDataController *) {}
};

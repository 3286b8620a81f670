#pragma once
// What the owner of a posts list hears of changed rows: one batch per change, framed by will-change
// and did-change. Every message is optional.

#include "Foundation/NSIndexPath.h"
#include "Model/EDPostDataSource.h"

class EDPostsTableDataController;

class EDPostsTableDataControllerDelegate {
public:
  virtual ~EDPostsTableDataControllerDelegate() = default;
  virtual void postsDataControllerWillChangeData(EDPostsTableDataController *) {}
  // At its new place.
  virtual void insertedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &, const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void deletedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &, const NSIndexPath &) {}
  // At the place it had before the change.
  virtual void updatedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &, const NSIndexPath &) {}
  virtual void movedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &, const NSIndexPath & /*from*/,
                         const NSIndexPath & /*to*/) {}
  virtual void insertedSectionAtIndex(EDPostsTableDataController *, NSUInteger) {}
  virtual void deletedSectionAtIndex(EDPostsTableDataController *, NSUInteger) {}
  virtual void postsDataControllerDidChangeData(EDPostsTableDataController *) {}
};

#pragma once
// How many discussions and assignments each post of a list has, counted for all its rows at once
// (two grouped queries in place of queries per row) while a list measures its rows. A snapshot:
// kept only for one pass over the rows, as a later sync may add to them.

#include "Model/EDPostDataSource.h"

#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"

#include <memory>
#include <optional>
#include <unordered_map>

struct EDPostRowCount {
  NSUInteger discussions = 0;
  NSUInteger assignments = 0;
};

class EDPostRowCounts {
public:
  // The counts of the posts of the course in the context's store; nil when the context holds
  // unsaved changes (the store's counts would leave them out) or a count fails.
  static std::shared_ptr<const EDPostRowCounts> countPostsOfCourse(const NSManagedObjectContextPtr &context,
                                                                   const QString &courseID);
  // A stored post of the counted store: its counts (0 where none were found); any other: none.
  std::optional<EDPostRowCount> countOf(const EDPostDataSourcePtr &post) const;

private:
  QString m_store;
  std::unordered_map<NSManagedObjectIDPtr, EDPostRowCount, NSManagedObjectIDHash, NSManagedObjectIDEqualTo> m_counts;
};

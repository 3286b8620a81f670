#pragma once
// How many discussions and assignments each post of a list has, counted for all its rows at once
// (two grouped queries in place of queries per row) when a list reloads, for its heights and the
// rows it shows next. A snapshot: current only until any context saves or changes objects, or its
// own context holds unsaved changes (a sync may add discussions at any time).

#include "Model/EDPostDataSource.h"

#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"

#include <QHash>
#include <QStringList>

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
  // For a teacher's posts (snapshots of the web course, not stored): the discussions of the
  // library's post of each ID, counted in the library's context at once; nil as above.
  static std::shared_ptr<const EDPostRowCounts> countLocalPostsWithIDs(const NSManagedObjectContextPtr &context,
                                                                       const QStringList &postIDs);
  // A stored post of the counted store: its counts (0 where none were found); any other: none.
  // Counted by IDs: any post, its discussions as above (0 without a library post) and its own
  // assignment count.
  std::optional<EDPostRowCount> countOf(const EDPostDataSourcePtr &post) const;
  // Whether nothing changed since the count: no context saved or changed objects, and the
  // counted context holds no unsaved changes. Main thread.
  bool isCurrent() const;

private:
  QString m_store;
  std::weak_ptr<NSManagedObjectContext> m_context;
  quint64 m_stamp = 0;
  std::unordered_map<NSManagedObjectIDPtr, EDPostRowCount, NSManagedObjectIDHash, NSManagedObjectIDEqualTo> m_counts;
  // Counted by IDs: the library post of each ID that has one.
  bool m_byPostID = false;
  QHash<QString, NSManagedObjectIDPtr> m_localPosts;
};

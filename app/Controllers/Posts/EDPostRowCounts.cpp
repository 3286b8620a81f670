/*
 * Counts the discussions and assignments of many posts with a few grouped fetches, so that rows
 * can be answered from memory instead of one query per post. Each result is a snapshot: it carries
 * the value a process-wide change counter had before the counting began. countOf reads the
 * snapshot without checking its age, so callers ask isCurrent first and count again once it says
 * no. Snapshots come in two kinds, one keyed by the object IDs of a course's posts and one reached
 * through post ID strings, and countOf answers differently for each.
 */
#include "Controllers/Posts/EDPostRowCounts.h"

#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDPost.h"

#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSNotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace {

// Bumped by every save and every change of objects in any context, on whatever thread posts it.
std::atomic<quint64> &EDPostRowCounts_changes() {
  static std::atomic<quint64> changes{0};
  // The static initialiser registers the observers exactly once, on the first call, even with
  // several threads arriving together. Changes made before that go uncounted, which does no harm
  // as no snapshot has taken a stamp yet.
  static const bool observing = [] {
    // Relaxed order is enough: the counter is only compared for equality and guards no other data.
    const auto bump = [](const NSNotification &) { changes.fetch_add(1, std::memory_order_relaxed); };
    const auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(&changes, bump, NSManagedObjectContextDidSaveNotification);
    center->addObserver(&changes, bump, NSManagedObjectContextObjectsDidChangeNotification);
    return true;
  }();
  (void)observing;
  return changes;
}

// Rows of `entity` per post the predicate admits, into `slot` of each post's count; false when
// the store could not count them.
template <class Slot>
bool EDPostRowCounts_countInto(
    const NSManagedObjectContextPtr &context, const QString &entity, const NSPredicatePtr &predicate, Slot slot,
    std::unordered_map<NSManagedObjectIDPtr, EDPostRowCount, NSManagedObjectIDHash, NSManagedObjectIDEqualTo> &counts) {
  static const QString kPost = QStringLiteral("post"), kCount = QStringLiteral("count");
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  // Grouping needs dictionary results; each dictionary holds a post's object ID and its number of
  // rows.
  request->setResultType(NSDictionaryResultType);
  request->setPredicate(predicate);
  const auto rows = NSExpressionDescription::make(
      kCount,
      NSExpression::expressionForFunction(QStringLiteral("count:"), {NSExpression::expressionForConstantValue(1)}),
      NSInteger64AttributeType);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{kPost, rows});
  request->setPropertiesToGroupBy(QStringList{kPost});
  NSErrorPtr error;
  const auto groups = context->executeFetchRequestForDictionaries(request, &error);
  // Counts from an earlier call may already be in the map, so on false the caller drops the whole
  // snapshot.
  if (error) return false;
  // Rows that belong to no post are skipped. Calls for different entities fill different fields of
  // one entry: a post with 3 discussions and 2 assignments ends up with a single entry holding
  // both. A post with no rows gets no entry at all, which countOf has to allow for.
  for (const auto &group : groups)
    if (const auto post = group.value(kPost).value<NSManagedObjectIDPtr>())
      counts[post].*slot = NSUInteger(group.value(kCount).toULongLong());
  return true;
}

} // namespace

std::shared_ptr<const EDPostRowCounts> EDPostRowCounts::countPostsOfCourse(const NSManagedObjectContextPtr &context,
                                                                           const QString &courseID) {
  // Dictionary results are counted in the store and miss unsaved changes, so a context with
  // pending edits is refused rather than counted wrongly.
  if (!context || courseID.isEmpty() || context->hasChanges()) return nullptr;
  // Every post of the course is of the one store: its rows hold IDs of no other.
  const auto coordinator = context->persistentStoreCoordinator();
  const auto stores = coordinator ? coordinator->persistentStores() : std::vector<NSPersistentStorePtr>{};
  if (stores.size() != 1 || !stores.front()) return nullptr;
  auto counts = std::make_shared<EDPostRowCounts>();
  // Kept so that countOf can turn away posts from another store.
  counts->m_store = stores.front()->identifier();
  counts->m_context = context;
  // Taken before counting: a change while counting makes the counts stale at once.
  counts->m_stamp = EDPostRowCounts_changes().load(std::memory_order_relaxed);
  const auto ofCourse = NSPredicate::predicateWithFormat(QStringLiteral("post.course.courseID == %@"), courseID);
  // Either failure discards everything, so a half-filled snapshot is never returned.
  if (!EDPostRowCounts_countInto(context, EDDiscussion::entityName, ofCourse, &EDPostRowCount::discussions,
                                 counts->m_counts) ||
      !EDPostRowCounts_countInto(context, EDAssignment::entityName, ofCourse, &EDPostRowCount::assignments,
                                 counts->m_counts))
    return nullptr;
  return counts;
}

// Only discussions are counted here; countOf takes the assignments from the post it is asked
// about. An empty ID list gives a valid snapshot without counts, not null.
std::shared_ptr<const EDPostRowCounts> EDPostRowCounts::countLocalPostsWithIDs(const NSManagedObjectContextPtr &context,
                                                                               const QStringList &postIDs) {
  if (!context || context->hasChanges()) return nullptr;
  auto counts = std::make_shared<EDPostRowCounts>();
  counts->m_byPostID = true;
  counts->m_context = context;
  counts->m_stamp = EDPostRowCounts_changes().load(std::memory_order_relaxed);
  // IN lists of a bounded length: the store binds each member as a parameter.
  constexpr qsizetype kChunk = 500;
  std::vector<std::shared_ptr<EDPost>> posts;
  // 1200 IDs make three fetches, starting at 0, 500 and 1000; mid() cuts the last one to the
  // remaining 200.
  for (qsizetype start = 0; start < postIDs.size(); start += kChunk) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("postID IN %@"), postIDs.mid(start, kChunk)));
    NSErrorPtr error;
    const auto found = context->executeFetchRequest(request, &error);
    if (error) return nullptr;
    for (const auto &object : found) {
      const auto post = std::dynamic_pointer_cast<EDPost>(object);
      // The first of an ID, as a look-up of that one ID answers.
      if (!post || post->postID().isEmpty() || counts->m_localPosts.contains(post->postID())) continue;
      counts->m_localPosts.insert(post->postID(), post->objectID());
      posts.push_back(post);
    }
  }
  // A second pass in chunks of the same size, over the posts actually found, which may be fewer
  // than the IDs given. The min keeps the last chunk from running past the end.
  for (std::size_t start = 0; start < posts.size(); start += std::size_t(kChunk)) {
    const std::vector<std::shared_ptr<EDPost>> chunk(
        posts.begin() + std::ptrdiff_t(start),
        posts.begin() + std::ptrdiff_t(std::min(posts.size(), start + std::size_t(kChunk))));
    if (!EDPostRowCounts_countInto(context, EDDiscussion::entityName,
                                   NSPredicate::predicateWithFormat(QStringLiteral("post IN %@"), chunk),
                                   &EDPostRowCount::discussions, counts->m_counts))
      return nullptr;
  }
  return counts;
}

// An empty optional means this snapshot cannot tell, which is different from a count of nothing.
std::optional<EDPostRowCount> EDPostRowCounts::countOf(const EDPostDataSourcePtr &post) const {
  if (m_byPostID) {
    if (!post) return std::nullopt;
    EDPostRowCount count;
    count.assignments = post->assignmentsCount();
    // Two steps, from ID string to the local object ID and from there to its count. A post with no
    // local match, or a local one without discussions, keeps the default count.
    if (const auto local = m_localPosts.constFind(post->postID()); local != m_localPosts.cend())
      if (const auto found = m_counts.find(*local); found != m_counts.end())
        count.discussions = found->second.discussions;
    return count;
  }
  const auto *object = dynamic_cast<const EDPost *>(post.get());
  const NSManagedObjectIDPtr id = object ? object->objectID() : nullptr;
  // A temporary ID belongs to a post not yet saved, which the store could not have counted.
  if (!id || id->isTemporaryID() || id->storeIdentifier() != m_store) return std::nullopt;
  const auto found = m_counts.find(id);
  // A missing entry is read as a post without rows. The course is not checked here, so ask only
  // about posts of the course that was counted.
  return found == m_counts.end() ? EDPostRowCount{} : found->second;
}

// Errs towards stale: a stamp of 7 stops matching as soon as any context saves or changes objects
// and the counter reaches 8, even if no post was touched. A context that is gone or has unsaved
// changes also ends the snapshot's use.
bool EDPostRowCounts::isCurrent() const {
  const auto context = m_context.lock();
  return context && !context->hasChanges() && EDPostRowCounts_changes().load(std::memory_order_relaxed) == m_stamp;
}

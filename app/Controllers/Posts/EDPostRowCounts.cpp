#include "Controllers/Posts/EDPostRowCounts.h"

#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDPost.h"

#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSNotificationCenter.h"

#include <atomic>

namespace {

// Bumped by every save and every change of objects in any context, on whatever thread posts it.
std::atomic<quint64> &EDPostRowCounts_changes() {
  static std::atomic<quint64> changes{0};
  static const bool observing = [] {
    const auto bump = [](const NSNotification &) { changes.fetch_add(1, std::memory_order_relaxed); };
    const auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(&changes, bump, NSManagedObjectContextDidSaveNotification);
    center->addObserver(&changes, bump, NSManagedObjectContextObjectsDidChangeNotification);
    return true;
  }();
  (void)observing;
  return changes;
}

// Rows of `entity` per post of the course, into `slot` of each post's count; false when the
// store could not count them.
template <class Slot>
bool EDPostRowCounts_countInto(
    const NSManagedObjectContextPtr &context, const QString &entity, const QString &courseID, Slot slot,
    std::unordered_map<NSManagedObjectIDPtr, EDPostRowCount, NSManagedObjectIDHash, NSManagedObjectIDEqualTo> &counts) {
  static const QString kPost = QStringLiteral("post"), kCount = QStringLiteral("count");
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setResultType(NSDictionaryResultType);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("post.course.courseID == %@"), courseID));
  const auto rows = NSExpressionDescription::make(
      kCount,
      NSExpression::expressionForFunction(QStringLiteral("count:"), {NSExpression::expressionForConstantValue(1)}),
      NSInteger64AttributeType);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{kPost, rows});
  request->setPropertiesToGroupBy(QStringList{kPost});
  NSErrorPtr error;
  const auto groups = context->executeFetchRequestForDictionaries(request, &error);
  if (error) return false;
  for (const auto &group : groups)
    if (const auto post = group.value(kPost).value<NSManagedObjectIDPtr>())
      counts[post].*slot = NSUInteger(group.value(kCount).toULongLong());
  return true;
}

} // namespace

std::shared_ptr<const EDPostRowCounts> EDPostRowCounts::countPostsOfCourse(const NSManagedObjectContextPtr &context,
                                                                           const QString &courseID) {
  if (!context || courseID.isEmpty() || context->hasChanges()) return nullptr;
  // Every post of the course is of the one store: its rows hold IDs of no other.
  const auto coordinator = context->persistentStoreCoordinator();
  const auto stores = coordinator ? coordinator->persistentStores() : std::vector<NSPersistentStorePtr>{};
  if (stores.size() != 1 || !stores.front()) return nullptr;
  auto counts = std::make_shared<EDPostRowCounts>();
  counts->m_store = stores.front()->identifier();
  counts->m_context = context;
  // Taken before counting: a change while counting makes the counts stale at once.
  counts->m_stamp = EDPostRowCounts_changes().load(std::memory_order_relaxed);
  if (!EDPostRowCounts_countInto(context, EDDiscussion::entityName, courseID, &EDPostRowCount::discussions,
                                 counts->m_counts) ||
      !EDPostRowCounts_countInto(context, EDAssignment::entityName, courseID, &EDPostRowCount::assignments,
                                 counts->m_counts))
    return nullptr;
  return counts;
}

std::optional<EDPostRowCount> EDPostRowCounts::countOf(const EDPostDataSourcePtr &post) const {
  const auto *object = dynamic_cast<const EDPost *>(post.get());
  const NSManagedObjectIDPtr id = object ? object->objectID() : nullptr;
  if (!id || id->isTemporaryID() || id->storeIdentifier() != m_store) return std::nullopt;
  const auto found = m_counts.find(id);
  return found == m_counts.end() ? EDPostRowCount{} : found->second;
}

bool EDPostRowCounts::isCurrent() const {
  const auto context = m_context.lock();
  return context && !context->hasChanges() && EDPostRowCounts_changes().load(std::memory_order_relaxed) == m_stamp;
}

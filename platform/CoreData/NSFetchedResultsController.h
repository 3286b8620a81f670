#pragma once
// The results of a fetch kept up to date for a list: objects in sections, and the changes made
// in (or merged into) its context reported to a delegate as inserts, deletes, moves and updates.

#include "CoreData/CoreDataInternal.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSIndexPath.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class NSFetchedResultsController;
using NSFetchedResultsControllerPtr = std::shared_ptr<NSFetchedResultsController>;

enum NSFetchedResultsChangeType : NSUInteger {
  NSFetchedResultsChangeInsert = 1,
  NSFetchedResultsChangeDelete = 2,
  NSFetchedResultsChangeMove = 3,
  NSFetchedResultsChangeUpdate = 4,
};

class NSFetchedResultsSectionInfo {
public:
  const QString &name() const { return m_name; }
  const QString &indexTitle() const { return m_indexTitle; }
  NSUInteger numberOfObjects() const { return m_objects.size(); }
  const NSManagedObjectArray &objects() const { return m_objects; }

private:
  friend class NSFetchedResultsController;
  QString m_name;
  QString m_indexTitle;
  NSManagedObjectArray m_objects;
};
using NSFetchedResultsSectionInfoPtr = std::shared_ptr<const NSFetchedResultsSectionInfo>;

class NSFetchedResultsControllerDelegate {
public:
  virtual ~NSFetchedResultsControllerDelegate() = default;
  virtual void controllerWillChangeContent(NSFetchedResultsController *) {}
  // Insert: newIndexPath only; delete: indexPath only; move and update: both.
  virtual void didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &,
                               const std::optional<NSIndexPath> &, NSFetchedResultsChangeType,
                               const std::optional<NSIndexPath> &) {}
  virtual void didChangeSection(NSFetchedResultsController *, const NSFetchedResultsSectionInfoPtr &, NSUInteger,
                                NSFetchedResultsChangeType) {}
  virtual void controllerDidChangeContent(NSFetchedResultsController *) {}
  // The index title of a section; none: the name's first letter in upper case.
  virtual std::optional<QString> sectionIndexTitleForSectionName(NSFetchedResultsController *, const QString &) {
    return std::nullopt;
  }
};

class NSFetchedResultsController : public std::enable_shared_from_this<NSFetchedResultsController> {
public:
  // The cache name is kept but no cache is written; the results are computed on each fetch.
  NSFetchedResultsController(NSFetchRequestPtr request, NSManagedObjectContextPtr context,
                             QString sectionNameKeyPath = {}, QString cacheName = {});
  ~NSFetchedResultsController();
  static void deleteCacheWithName(const QString &) {}

  const NSFetchRequestPtr &fetchRequest() const { return m_request; }
  const NSManagedObjectContextPtr &managedObjectContext() const { return m_context; }
  const QString &sectionNameKeyPath() const { return m_sectionKeyPath; }
  const QString &cacheName() const { return m_cacheName; }
  std::shared_ptr<NSFetchedResultsControllerDelegate> delegate() const { return m_delegate.lock(); }
  // Changes are followed from the first performFetch on, whether or not a delegate is set.
  void setDelegate(const std::weak_ptr<NSFetchedResultsControllerDelegate> &delegate) { m_delegate = delegate; }

  [[nodiscard]] bool performFetch(NSErrorPtr *error);
  const NSManagedObjectArray &fetchedObjects() const { return m_objects; }
  const std::vector<NSFetchedResultsSectionInfoPtr> &sections() const { return m_sections; }
  // Nil (and a logged error) when the path is outside the results.
  NSManagedObjectPtr objectAtIndexPath(const NSIndexPath &indexPath) const;
  std::optional<NSIndexPath> indexPathForObject(const NSManagedObjectPtr &object) const;
  QStringList sectionIndexTitles() const;
  NSInteger sectionForSectionIndexTitle(const QString &title, NSInteger atIndex) const;

private:
  struct Placed {
    NSIndexPath path;
    std::uint32_t keys = 0; // its block in m_keys: sort values and section name when it was placed
  };
  void contextObjectsDidChange(const QVariantMap &userInfo);
  // Lays the objects out in sections; with `keysKnown` every object's sort values are already
  // in m_placed and only the paths are set.
  void rebuild(const NSManagedObjectArray &objects, bool keysKnown = false);
  // The request's objects, with each one's sort values and section name when the fetch read them
  // with its rows (else `keys` is empty).
  NSManagedObjectArray fetchObjects(std::vector<QVariantList> *keys, NSErrorPtr *error);
  // Rebuilds from the objects, with their keys when known.
  void place(const NSManagedObjectArray &objects, std::vector<QVariantList> keys);
  bool precedes(const QVariant *a, const NSManagedObject &objectA, const QVariant *b,
                const NSManagedObject &objectB) const;
  QString sectionNameOf(const NSManagedObjectPtr &object) const;
  // A new block of m_keys holding the object's sort values and section name.
  std::uint32_t keysOf(const NSManagedObjectPtr &object);
  std::uint32_t newKeys();
  void releaseKeys(std::uint32_t block);
  // No placed object, no key block; the blocks as wide as the request's sort descriptors ask.
  void clearPlacement();
  const QVariant *keysAt(std::uint32_t block) const { return m_keys.data() + block; }
  // Ties of the sort values go by row, objects not yet saved last.
  static std::pair<int, std::uint64_t> tieOrder(const NSManagedObject &object);
  bool isRelational() const;
  // The request's predicate text, section key path and sort keys, and whether any of them crosses
  // a relationship: asked at every merge, made again only once the request names other ones.
  struct RequestShape {
    QString entityName;
    NSPredicatePtr predicate;
    std::vector<NSSortDescriptorPtr> sortDescriptors;
    QString paths;
    bool relational = false;
    bool made = false;
  };
  const RequestShape &requestShape() const;
  void sortObjects(NSManagedObjectArray &objects) const;

  NSFetchRequestPtr m_request;
  NSManagedObjectContextPtr m_context;
  QString m_sectionKeyPath;
  QString m_cacheName;
  std::weak_ptr<NSFetchedResultsControllerDelegate> m_delegate;
  bool m_observing = false;
  NSManagedObjectArray m_objects;
  std::vector<NSFetchedResultsSectionInfoPtr> m_sections;
  coredata::OpenTable<std::uint64_t, Placed, coredata::SerialHash> m_placed; // by object serial
  // The placed objects' keys, m_keyWidth values a block, side by side in one array (a list per
  // object costs an allocation each); blocks of objects that left are reused.
  std::vector<QVariant> m_keys;
  std::vector<std::uint32_t> m_freeKeys;
  std::size_t m_keyWidth = 1;
  // The sort descriptors the keys were read for: other ones place every object again.
  std::vector<NSSortDescriptorPtr> m_keyedSort;
  mutable RequestShape m_shape;
  // Each plain sort key's property on the entity last seen, so keysOf looks a key up once per
  // entity rather than once per object.
  struct SortKeyRead {
    QString key;
    const NSEntityDescription *entity = nullptr;
    const NSPropertyDescription *property = nullptr;
  };
  mutable std::vector<SortKeyRead> m_sortKeyReads;
};

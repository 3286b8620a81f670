#pragma once
// The item source of the library's shelf and list modes. Subclasses hold the items (in sections)
// and report their changes to the delegate through the send helpers, which pass on only the
// change messages the delegate answers. The abstract class holds nothing: every question answers
// 0 or nil.

#include "CoreData/NSManagedObject.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"
#include "Foundation/NSIndexPath.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QVLibraryBooksDataSource;
using QVLibraryBooksDataSourcePtr = std::shared_ptr<QVLibraryBooksDataSource>;

// The change kinds passed to the delegate; the fetched-results change types map onto them one to
// one, and any other type is passed as 0.
enum QVLibraryBooksChangeType : int {
  QVLibraryBooksChangeInsert = 1,
  QVLibraryBooksChangeDelete = 2,
  QVLibraryBooksChangeMove = 3,
  QVLibraryBooksChangeUpdate = 4,
};

class QVLibraryBooksDataSourceDelegate {
public:
  virtual ~QVLibraryBooksDataSourceDelegate() = default;

  // Asked each time the items are fetched again.
  virtual std::vector<NSSortDescriptorPtr> sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &source) = 0;
  // Null: no sections.
  virtual QString sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &source) = 0;
  virtual NSPredicatePtr predicateForDataSource(const QVLibraryBooksDataSourcePtr &source) = 0;

  // Optional change messages; each is sent only when its respondsTo answers true.
  virtual bool respondsToDataSourceWillChangeContent() const { return false; }
  virtual void dataSourceWillChangeContent(const QVLibraryBooksDataSourcePtr &) {}
  virtual bool respondsToDidChangeSection() const { return false; }
  virtual void didChangeSectionAtIndexForChangeType(const QVLibraryBooksDataSourcePtr &, NSUInteger, int) {}
  virtual bool respondsToDidChangeObject() const { return false; }
  // The old index path for deletes, moves and updates; the new one for inserts and moves.
  virtual void didChangeObjectAtIndexPathForChangeTypeNewIndexPath(const QVLibraryBooksDataSourcePtr &,
                                                                   const NSManagedObjectPtr &,
                                                                   const std::optional<NSIndexPath> &, int,
                                                                   const std::optional<NSIndexPath> &) {}
  virtual bool respondsToDataSourceDidChangeContent() const { return false; }
  virtual void dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &) {}
};

class QVLibraryBooksDataSource : public std::enable_shared_from_this<QVLibraryBooksDataSource> {
public:
  virtual ~QVLibraryBooksDataSource() = default;

  // Not retained. Setting the current delegate again changes nothing; otherwise the change
  // messages it answers are recorded.
  std::shared_ptr<QVLibraryBooksDataSourceDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::shared_ptr<QVLibraryBooksDataSourceDelegate> &delegate);

  // Fetches the items again with the delegate's predicate, sort descriptors and section key path.
  virtual void reloadData() {}
  virtual NSUInteger sectionsCount() { return 0; }
  // The section key path of the fetch that exists now; null without sections.
  virtual QString currentSectionNameKeyPath() { return {}; }
  // 0 / empty / null for a section out of range.
  virtual NSUInteger numberOfObjectsInSection(int section) {
    (void)section;
    return 0;
  }
  virtual std::vector<NSManagedObjectPtr> objectsInSection(int section) {
    (void)section;
    return {};
  }
  virtual QString nameForSection(int section) {
    (void)section;
    return {};
  }
  // Every item, in order.
  virtual std::vector<NSManagedObjectPtr> allObjects() { return {}; }
  virtual NSManagedObjectPtr objectAtIndexPath(const NSIndexPath &indexPath) {
    (void)indexPath;
    return nullptr;
  }
  virtual std::optional<NSIndexPath> indexPathForObject(const NSManagedObjectPtr &object) {
    (void)object;
    return std::nullopt;
  }

  // Which change messages the delegate answers, in the order of the protocol.
  struct DelegateFlags {
    bool hasWillChangeContent = false;
    bool hasDidChangeSection = false;
    bool hasDidChangeObject = false;
    bool hasDidChangeContent = false;
  };
  DelegateFlags delegateFlags() const { return m_flags; }

protected:
  // For subclasses: each passes the change on when the delegate answers it.
  void sendWillChangeContent();
  void sendDidChangeSection(NSUInteger section, int changeType);
  void sendDidChangeObject(const NSManagedObjectPtr &object, const std::optional<NSIndexPath> &indexPath,
                           int changeType, const std::optional<NSIndexPath> &newIndexPath);
  void sendDidChangeContent();

private:
  std::weak_ptr<QVLibraryBooksDataSourceDelegate> m_delegate;
  DelegateFlags m_flags;
};

#pragma once
// The notes of one type, and the note drill-down pushed from them. Built with the notes screens;
// the notes list hands it out.
//
// Notes live in the annotation store, not the course store: the note type picks the asset IDs of
// the course's notes (0 all, 1 the course's own, 2 and 3 its books', 5 one book, 6 its audio and
// video), and this controller describes the list's fetch over them in its own annotation context.

#include "Shell/Controllers/EDViewController.h"
#include "Shell/Tables/EDCoreDataTableViewController.h"

#include "Foundation/NSNotificationCenter.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

class AEAnnotation;
class EDEnhancedCourse;
class EDNoteDrilldownViewController;
class EDNotesTableViewController;

class EDNotesDetailViewController : public EDViewController, public EDFetchedResultsControllerSetupDelegate {
public:
  ~EDNotesDetailViewController() override;

  virtual void setNotesType(NSInteger type) = 0;
  virtual std::shared_ptr<EDNotesTableViewController> notesTableViewController() = 0;
  virtual std::shared_ptr<EDNoteDrilldownViewController> noteDrilldownViewController() = 0;

  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) { m_course = course; }
  NSInteger notesType() const { return m_notesType; }
  const QString &customAssetID() const { return m_customAssetID; }

  // The asset IDs a type lists for the course: its ID, then its books', videos' and audios'.
  static QStringList assetIDsForNoteType(const std::shared_ptr<EDEnhancedCourse> &course, NSInteger type,
                                         const QString &customAssetID);
  // The user notes of those asset IDs that are not deleted; nothing without a course ID. Cached
  // by type (the fetch asks on every access), except one book's, whose asset ID changes alone.
  NSPredicatePtr predicateForNoteType(NSInteger type);

  // A new context of the shared annotation store on first use, merging the saves of the store's
  // other contexts and the cloud's imports.
  NSManagedObjectContextPtr managedObjectContext();
  void setManagedObjectContext(const NSManagedObjectContextPtr &context) { m_managedObjectContext = context; }

  // The list's fetch: the type's notes, the latest user edit first, ten at a time.
  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *controller) override;
  QString entityNameForController(EDCoreDataTableViewController *controller) override;
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *controller) override;
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *controller) override;
  std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *controller) override;
  // Before every fetch, so that it sees the course's current materials.
  void clearCache() override { m_predicateCache.clear(); }

protected:
  // A new note on the course itself, in this controller's context and not saved: the note page
  // saves it once typed into and removes it when left empty. Nil, logged, without a course ID.
  std::shared_ptr<AEAnnotation> insertGeneralNote();
  // Whether the type changed.
  bool storeNotesType(NSInteger type);
  // One book's notes; whether anything changed.
  bool storeCustomAssetID(const QString &assetID);

private:
  std::shared_ptr<EDEnhancedCourse> m_course;
  NSInteger m_notesType = 0;
  QString m_customAssetID;
  NSManagedObjectContextPtr m_managedObjectContext;
  QHash<NSInteger, NSPredicatePtr> m_predicateCache;
  std::vector<NSNotificationObserverToken> m_annotationsMOCNotificationObservers;
};

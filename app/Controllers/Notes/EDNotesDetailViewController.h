#pragma once
// The notes of one type, and the note drill-down pushed from them. Built with the notes screens;
// the notes list hands it out.
//
// Notes live in the annotation store, not the course store: the note type picks the asset IDs of
// the course's notes (0 all, 1 the course's own, 2 and 3 its books', 5 one book, 6 its audio and
// video), and this controller describes the list's fetch over them in its own annotation context.

#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesDetailListViewController.h"

#include "Shell/Controllers/EDViewController.h"
#include "Shell/Tables/EDCoreDataTableViewController.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"

#include "Foundation/NSNotificationCenter.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

class AEAnnotation;
class EDEnhancedCourse;
class EDNotesDetailViewController;
using EDNotesDetailViewControllerPtr = std::shared_ptr<EDNotesDetailViewController>;

class EDNotesDetailViewControllerDelegate {
public:
  virtual ~EDNotesDetailViewControllerDelegate() = default;
  // Another controller is showing; up: the list is showing again (fewer than two on the stack).
  virtual void notesDetailViewControllerDidChangeViewController(EDNotesDetailViewController *controller, bool up) = 0;
  // The note shown changed, or its text went from empty to non-empty or back.
  virtual void notesDetailViewControllerDidChangeContent(EDNotesDetailViewController *controller) = 0;
};

class EDNotesDetailViewController : public EDViewController,
                                    public EDFetchedResultsControllerSetupDelegate,
                                    public EDTableViewControllerDelegate,
                                    public UINavigationControllerDelegate,
                                    public EDNoteDrilldownViewControllerDelegate {
public:
  static EDNotesDetailViewControllerPtr make();
  ~EDNotesDetailViewController() override;

  // A new type reloads the list and tells its empty view.
  void setNotesType(NSInteger type);
  // One book's notes (type 5); the list's empty view keeps its type.
  void setCustomAssetID(const QString &assetID);
  // Made on first use, fetching through this controller and telling it of selections.
  const EDNotesDetailListViewControllerPtr &notesTableViewController();
  // Made on first use with this controller as its delegate.
  const EDNoteDrilldownViewControllerPtr &noteDrilldownViewController();
  std::shared_ptr<EDNotesDetailViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDNotesDetailViewControllerDelegate> &delegate) { m_delegate = delegate; }

  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  // Handed to the note page too.
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  NSInteger notesType() const { return m_notesType; }
  const QString &customAssetID() const { return m_customAssetID; }

  // A new course note, opened on the note page (not saved until typed into).
  void takeAGeneralNote();
  // The note page is on top.
  bool isDrilledDown() const;
  // Leaves the note page, saving it; an emptied note taken out returns to the root when asked.
  void popOffDrillDown(bool backToRootIfDeleted = false);
  void onBackButtonClick(const UIActionTargetPtr &sender, bool shouldGoBackToRootIfNoteIsEmpty = false);
  // Deletes the note shown and leaves its page.
  void onDeleteButtonClick(const UIActionTargetPtr &sender);
  // The tablet's previous and next notes.
  void onUpButtonClick(const UIActionTargetPtr &sender) { onUpDownButtonClick(sender, -1); }
  void onDownButtonClick(const UIActionTargetPtr &sender) { onUpDownButtonClick(sender, +1); }
  void onUpDownButtonClick(const UIActionTargetPtr &sender, NSInteger delta);
  // Enables the switcher's previous (first subview) and next (second) buttons for the selection.
  void setUpDownSegmentedControl(const UIViewPtr &switcher);
  // The tablet's previous/next switcher item shown on the note page, if any.
  const UIBarButtonItemPtr &upDownSwitcherItem() const { return m_upDownSwitcherItem; }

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
  // A row left the list: with no note on the page, the stack goes back a level.
  void controllerDidReceiveDeleteForObject(EDCoreDataTableViewController *controller,
                                           const NSManagedObjectPtr &object) override;

  // A row opens its note.
  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;
  // The tablet's bar items, and the delegate told what shows.
  void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                      const UIViewControllerPtr &viewController, bool animated) override;
  void didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                     const UIViewControllerPtr &viewController, bool animated) override;
  // The note page's reports.
  void noteDrilldownViewControllerDidChangeNoteContent(EDNoteDrilldownViewController *page,
                                                       const std::shared_ptr<AEAnnotation> &note) override;
  void noteDrilldownViewControllerThumbnailForNote(EDNoteDrilldownViewController *page, EDAVNoteCell *cell,
                                                   const std::shared_ptr<AEAnnotation> &note) override;
  void noteDrilldownViewControllerThumbnailPressedForNote(EDNoteDrilldownViewController *page, EDAVNoteCell *cell,
                                                          const std::shared_ptr<AEAnnotation> &note) override;

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

protected:
  // A new note on the course itself, in this controller's context and not saved: the note page
  // saves it once typed into and removes it when left empty. Nil, logged, without a course ID.
  std::shared_ptr<AEAnnotation> insertGeneralNote();
  // Whether the type changed.
  bool storeNotesType(NSInteger type);
  // One book's notes; whether anything changed.
  bool storeCustomAssetID(const QString &assetID);

private:
  EDNotesDetailViewControllerPtr selfPtr();
  void scrollToNote(const std::shared_ptr<AEAnnotation> &note);

  std::shared_ptr<EDEnhancedCourse> m_course;
  NSInteger m_notesType = 0;
  QString m_customAssetID;
  NSManagedObjectContextPtr m_managedObjectContext;
  QHash<NSInteger, NSPredicatePtr> m_predicateCache;
  std::vector<NSNotificationObserverToken> m_annotationsMOCNotificationObservers;
  EDNotesDetailListViewControllerPtr m_notesTableViewController;
  EDNoteDrilldownViewControllerPtr m_noteDrilldownViewController;
  std::weak_ptr<EDNotesDetailViewControllerDelegate> m_delegate;
  UIBarButtonItemPtr m_upDownSwitcherItem;
};

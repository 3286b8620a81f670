#pragma once
// The player's list of the playing material's audio/video notes, in time order: the root page of
// the player's notepad. It takes a note at the play position (then opens it on the note page),
// steps the page through the notes, deletes them, fills each row's thumbnail (a still of the video,
// the artwork of audio) and follows playback: once a second the player hands it the time, and it
// selects the nearest note (scrolling to it, unless the user dragged the list in the last 15 s).

#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Shell/Tables/EDCoreDataTableViewController.h"

#include "Foundation/NSTimer.h"

#include <QVariantMap>

#include <memory>

class AEAnnotation;
class AEAnnotationThumbnailAttachmentResolver;
class EDEnhancedCourse;
class EDMaterial;
class LMRMaterial;
class UIButton;
class EDAVNoteListViewController;
using EDAVNoteListViewControllerPtr = std::shared_ptr<EDAVNoteListViewController>;

class EDAVNoteListViewController : public EDCoreDataTableViewController,
                                   public EDFetchedResultsControllerSetupDelegate,
                                   public EDNoteDrilldownViewControllerDelegate,
                                   public EDAVNoteCellDelegate {
public:
  static constexpr const char *kCreatorIdentifier = "com~zelvar~lumora[AV]";
  // The time stamp of a new note: whole milliseconds, truncated, within 32 bits.
  static qint32 millisecondsForTime(double seconds);

  static EDAVNoteListViewControllerPtr make();
  explicit EDAVNoteListViewController(Token token);
  ~EDAVNoteListViewController() override;

  const QVariantMap &options() const { return m_options; }
  void setOptions(const QVariantMap &options) { m_options = options; }
  const NSManagedObjectContextPtr &managedObjectContext() const { return m_context; }
  void setManagedObjectContext(const NSManagedObjectContextPtr &context) { m_context = context; }

  // Taking needs the material's asset ID; without one the notepad disables its compose button.
  bool canTakeNotes() const;
  bool isTeacherCourse() const;
  std::shared_ptr<EDMaterial> studentMaterial() const;
  std::shared_ptr<LMRMaterial> teacherMaterial() const;
  std::shared_ptr<EDEnhancedCourse> course() const;

  const EDNoteDrilldownViewControllerPtr &drilldownVC();
  // Nil: a new note at the play position. Either way the note opens on the note page.
  void takeNote(const std::shared_ptr<AEAnnotation> &note);
  // The note open on the page, marked deleted (only while the page is on top).
  void deleteCurrentNote();
  void scrollToTime(double seconds);
  // The row of the note nearest the time (ties to the later), -1 without notes.
  NSInteger nearestRowForTime(double seconds);
  void updateEnable();
  const std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> &thumbnailResolver();
  const UIViewPtr &updownControlForDetailNotes();
  UIButtonPtr previousButton() const;
  UIButtonPtr nextButton() const;
  void onUpDownButtonClick(NSInteger step);
  void onBackButtonClick();
  bool preventAutoScroll() const { return m_preventAutoScroll; }
  // Set by the accessibility overlay while the screen reader moves through the rows.
  void setPreventAutoScroll(bool prevent) { m_preventAutoScroll = prevent; }
  void clearPreventAutoScroll();
  std::shared_ptr<AEAnnotation> noteAtRow(NSInteger row);

  // EDFetchedResultsControllerSetupDelegate.
  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *controller) override;
  QString entityNameForController(EDCoreDataTableViewController *controller) override;
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *controller) override;
  std::optional<std::vector<NSSortDescriptorPtr>> sortDescriptorsForController(EDCoreDataTableViewController *) override;
  std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *controller) override;

  // Rows.
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                          const NSManagedObjectPtr &object) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                      const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;
  void scrollViewDidEndDraggingWillDecelerate(const UIScrollViewPtr &scrollView, bool decelerate) override;

  // The note page and the rows' thumbnails.
  void noteDrilldownViewControllerDidChangeNoteContent(EDNoteDrilldownViewController *page,
                                                       const std::shared_ptr<AEAnnotation> &note) override;
  void noteDrilldownViewControllerThumbnailForNote(EDNoteDrilldownViewController *page, EDAVNoteCell *cell,
                                                   const std::shared_ptr<AEAnnotation> &note) override;
  void noteDrilldownViewControllerThumbnailPressedForNote(EDNoteDrilldownViewController *page, EDAVNoteCell *cell,
                                                          const std::shared_ptr<AEAnnotation> &note) override;
  void thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) override;
  void thumbnailPressed(EDAVNoteCell *cell) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  EDAVNoteListViewControllerPtr selfPtr();
  bool save(const QString &what);
  // The row of the note open on the page, or NSNotFound.
  NSInteger rowOfOpenNote();

  QVariantMap m_options;
  NSPredicatePtr m_predicate;
  QString m_predicateAssetID;
  NSManagedObjectContextPtr m_context;
  EDNoteDrilldownViewControllerPtr m_drilldownVC;
  std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> m_thumbnailResolver;
  bool m_preventAutoScroll = false;
  NSTimerPtr m_releaseTimer;
  UIViewPtr m_updownControl;
  bool m_loggedNoAssetID = false;
};

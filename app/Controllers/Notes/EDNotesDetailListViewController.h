#pragma once
// The table of a course's notes of one type, over a fetch of the annotation store that its notes
// controller describes: each note drawn by the cell of its kind at the height that cell needs,
// swipe to delete, audio/video thumbnails, the empty-list explanation, and the opening of the note
// a navigation URL names.

#include "Controllers/Notes/EDNoNotesView.h"
#include "Controllers/Player/EDAVNoteCell.h"

#include "Shell/Tables/EDCoreDataTableViewController.h"

#include <memory>
#include <optional>

class AEAnnotation;
class AEAnnotationThumbnailAttachmentResolver;
class EDUINavigationURL;
class EDNotesDetailListViewController;
using EDNotesDetailListViewControllerPtr = std::shared_ptr<EDNotesDetailListViewController>;

class EDNotesDetailListViewController : public EDCoreDataTableViewController, public EDAVNoteCellDelegate {
public:
  static EDNotesDetailListViewControllerPtr make();
  explicit EDNotesDetailListViewController(Token token);
  ~EDNotesDetailListViewController() override;

  NSInteger notesType() const { return m_notesType; }
  // The type the empty-list explanation speaks of.
  void setNotesType(NSInteger type);
  // On the tablet kept and finished by the reload; on the phone finished at once when visible,
  // else at the next appearance.
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url);
  // Scrolls to the note the URL's "noteID" names, then lets the search forget its place again.
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url);
  std::shared_ptr<AEAnnotation> noteAtIndexPath(const NSIndexPath &indexPath);
  const EDNoNotesViewPtr &noNotesView() const { return m_noNotesView; }
  const std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> &thumbnailResolver() const {
    return m_thumbnailResolver;
  }

  // Always a fresh fetch (so the note types' materials are read again), then the table, the
  // empty view and the top inset.
  void reloadData() override;

  EDTableCellClass cellClassForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                          const NSManagedObjectPtr &object) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;

  void thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) override;
  void thumbnailPressed(EDAVNoteCell *cell) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

private:
  EDNotesDetailListViewControllerPtr selfPtr();
  std::shared_ptr<EDEnhancedCourse> course() const;

  std::shared_ptr<EDUINavigationURL> m_navigationURL;
  NSInteger m_notesType = 0;
  EDNoNotesViewPtr m_noNotesView;
  std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> m_thumbnailResolver;
};

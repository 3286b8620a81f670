#pragma once
// The table of a search page, over the coordinator's recent session: the courses holding results
// (filterType 1), one section per kind cut to three rows and a see-all row (0), or every result of
// one kind (2 to 5). A selected row drills into a course, pushes a show-all page, or dismisses the
// search and opens the item through its navigation URL.

#include "Controllers/Player/EDAVNoteCell.h"
#include "Shell/Tables/EDTableViewController.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"

#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"

#include <memory>

class AEAnnotationThumbnailAttachmentResolver;
class EDBaseCourse;
class EDSearchResult;
class EDUINavigationURL;
class EDSearchTableViewController;
using EDSearchTableViewControllerPtr = std::shared_ptr<EDSearchTableViewController>;

class EDSearchTableViewController : public EDTableViewController,
                                    public EDTableViewControllerDelegate,
                                    public EDAVNoteCellDelegate {
public:
  // initWithNibName:bundle:, its own delegate.
  static EDSearchTableViewControllerPtr make();
  explicit EDSearchTableViewController(Token token);
  ~EDSearchTableViewController() override;
  void initCommon() override;

  int filterType() const { return m_filterType; }
  void setFilterType(int type) { m_filterType = type; }
  const std::shared_ptr<EDBaseCourse> &filterCourse() const { return m_filterCourse; }
  void setFilterCourse(const std::shared_ptr<EDBaseCourse> &course) { m_filterCourse = course; }
  const UILabelPtr &noContentLabel() const { return m_noContentLabel; }
  UITextFieldPtr searchField() const { return m_searchField.lock(); }
  void setSearchField(const UITextFieldPtr &field) { m_searchField = field; }
  const NSManagedObjectContextPtr &notesManagedObjectContext();
  // Answers the thumbnails of audio and video note rows; made when the view loads.
  const std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> &thumbnailResolver() const {
    return m_thumbnailResolver;
  }

  NSUInteger resultTypesCount() const;
  int searchResultTypeForSectionIndex(NSInteger section) const;
  NSUInteger searchResultCountOfType(int type) const;
  std::shared_ptr<EDSearchResult> searchResultAtIndexPath(const NSIndexPath &indexPath) const;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool shouldHighlightRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void scrollViewWillBeginDragging(const UIScrollViewPtr &scrollView) override;
  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;
  void keyboardDidHide();

  void thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) override;
  // A tap on a note's thumbnail plays nothing from search.
  void thumbnailPressed(EDAVNoteCell *) override {}

private:
  void loadCoverInto(const std::shared_ptr<EDBaseCourse> &course, const UITableViewCellPtr &cell);
  // Opens the target once the keyboard is gone and the sheet dismissed.
  void openTarget(const std::shared_ptr<EDUINavigationURL> &target, bool teacher);

  int m_filterType = 0;
  std::shared_ptr<EDBaseCourse> m_filterCourse;
  UILabelPtr m_noContentLabel;
  std::weak_ptr<UITextField> m_searchField;
  NSManagedObjectContextPtr m_notes;
  std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> m_thumbnailResolver;
  NSNotificationObserverToken m_keyboardObserver;
  NSNotificationObserverToken m_keyboardOnce;
};

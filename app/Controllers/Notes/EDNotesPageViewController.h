#pragma once
// The Notes tab of a course's tablet notebook: the notes browse list on the left, the notes
// controller with its list and note page in a navigation stack on the right. The bar composes a
// course note (under all and course notes), deletes the open note after a confirmation popover
// and opens the course search; the page writes its place as a navigation URL.

#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Controllers/Notes/EDNoteShareController.h"
#include "Controllers/Notes/EDNotesBrowseViewController.h"

#include "UIKit/UIPopoverController.h"

#include <memory>

class EDNotesPageViewController : public EDNotebookPageViewController,
                                  public EDNotesDetailViewControllerDelegate,
                                  public EDNotesBrowseViewControllerDelegate {
public:
  static constexpr NSInteger kTrashItemTag = 86;
  static constexpr NSInteger kShareItemTag = 87;

  // initWithCourse:; made through EDNotebookPageViewController::make.
  EDNotesPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDNotesPageViewController() override;
  void initCommon() override;

  const EDNotesBrowseViewControllerPtr &notesBrowseViewController() const { return m_notesBrowseViewController; }
  const EDNotesDetailViewControllerPtr &notesDetailViewController() const { return m_notesDetailViewController; }
  const UINavigationControllerPtr &notesNavigationController() const { return m_notesNavigationController; }
  // Made on first use.
  const UIPopoverControllerPtr &deletePopover();

  std::vector<UIBarButtonItemPtr> rightItems() override;
  // The note page's trash item and the list's compose item.
  UIBarButtonItemPtr trashButtonItem();
  UIBarButtonItemPtr composeButtonItem();
  // While a note page is open the bar shares that note, else the course.
  bool shouldShowShareIcon() const override;
  std::shared_ptr<EDShareController> shareController() override;
  // Made on first use; each use saves the open note and hands it over with the course.
  const EDNoteShareControllerPtr &noteShareController();
  // Trash and share are enabled while the open note has text or is more than a bare bookmark.
  void updateIconsForNoteState(const std::vector<UIBarButtonItemPtr> &items);
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  void updateCurrentUIContext() override;
  // The options of the page's navigation URL, as written into the current context.
  QString currentUIOptions();

  void onComposeButtonClick(const UIActionTargetPtr &sender);
  void onTrashButtonClick(const UIActionTargetPtr &sender);
  void onDeleteButtonClick(const UIActionTargetPtr &sender);
  void onSearchButtonClick(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void notesBrowseViewControllerDidSelectIndex(EDNotesBrowseViewController *controller, NSUInteger index) override;
  void notesDetailViewControllerDidChangeViewController(EDNotesDetailViewController *controller, bool up) override;
  void notesDetailViewControllerDidChangeContent(EDNotesDetailViewController *controller) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

  // Trash and share for the open note, both devices.
  static void enableNoteItems(const EDNoteDrilldownViewControllerPtr &page, const std::vector<UIBarButtonItemPtr> &items);

private:
  EDNotesBrowseViewControllerPtr m_notesBrowseViewController;
  UIPopoverControllerPtr m_deletePopover;
  EDNotesDetailViewControllerPtr m_notesDetailViewController;
  UINavigationControllerPtr m_notesNavigationController;
  EDNoteShareControllerPtr m_noteShareController;

  bool notePageIsOpen() const;
};

#pragma once
// The companion of the phone's Notes stack (the browse list at its root, the notes controller and
// the note page pushed on it): it sets the bar items of what the stack is about to show, and
// composes, deletes (after an action sheet) and shares notes. The notes screens' installer
// registers the maker; until then make() logs once and answers nil.

#include "Controllers/Notebook/EDNotebookTabHelper.h"
#include "Controllers/Notes/EDNoteShareController.h"
#include "Controllers/Notes/EDNotesBrowseViewController.h"

#include "UIKit/UIActionSheet.h"

#include <functional>
#include <memory>

class EDNotesViewControllerHelper;
using EDNotesViewControllerHelperPtr = std::shared_ptr<EDNotesViewControllerHelper>;

class EDNotesViewControllerHelper : public EDNotebookTabHelper,
                                    public EDNotesDetailViewControllerDelegate,
                                    public EDTableViewControllerDelegate,
                                    public UIActionSheetDelegate {
public:
  using Maker = std::function<EDNotesViewControllerHelperPtr()>;
  // init, through the registered maker.
  static EDNotesViewControllerHelperPtr make();
  static void setMaker(Maker maker);
  // The helper itself, for the installer.
  static EDNotesViewControllerHelperPtr makeHelper();
  ~EDNotesViewControllerHelper() override;

  std::shared_ptr<EDNotesBrowseViewController> notesController() const { return m_notesController.lock(); }
  // The helper becomes the delegate of the browse list and of its notes controller.
  void setNotesController(const std::weak_ptr<EDNotesBrowseViewController> &controller);
  bool composingFromBrowse() const { return m_composingFromBrowse; }
  // Made on first use.
  const UIActionSheetPtr &deleteActionSheet();

  void willShowViewController(const UIViewControllerPtr &viewController, bool animated) override;
  void onBackButtonClick(const UIActionTargetPtr &sender);
  void onComposeButtonClick(const UIActionTargetPtr &sender);
  void onTrashButtonClick(const UIActionTargetPtr &sender);
  // The parent notebook presents the open note's share sheet.
  void shareButtonTap(const UIActionTargetPtr &sender);
  void updateIconsForNoteState();
  UIBarButtonItemPtr composeButtonItem();
  UIBarButtonItemPtr shareButtonItem();
  UIBarButtonItemPtr trashButtonItem();
  // Made on first use; each use saves the open note and hands it over with the course.
  const EDNoteShareControllerPtr &noteShareController();

  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;
  void clickedButtonAtIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override;
  void notesDetailViewControllerDidChangeViewController(EDNotesDetailViewController *controller, bool up) override;
  void notesDetailViewControllerDidChangeContent(EDNotesDetailViewController *controller) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  EDNotesViewControllerHelper() = default;
  std::shared_ptr<EDNotesViewControllerHelper> selfPtr();
  EDNotesDetailViewControllerPtr notesDetail() const;
  void applicationDidEnterBackground();

  std::weak_ptr<EDNotesBrowseViewController> m_notesController;
  EDNoteShareControllerPtr m_noteShareController;
  UIActionSheetPtr m_deleteActionSheet;
  bool m_composingFromBrowse = false;
};

#pragma once
// The player's notepad: a 44-point toolbar over a navigation stack whose root is the note list and
// whose second page is the note page. Over the list the toolbar shows the material's title and the
// compose button; over a note it shows back, trash, share, compose and previous/next.

#include "Controllers/Player/EDAVNoteListViewController.h"
#include "Shell/Controllers/EDViewController.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"

#include <QVariantMap>

#include <memory>

class EDNoteShareController;
class UIPopoverController;
class EDAVNotepadViewController;
using EDAVNotepadViewControllerPtr = std::shared_ptr<EDAVNotepadViewController>;

class EDAVNotepadViewController : public EDViewController, public UINavigationControllerDelegate {
public:
  EDAVNotepadViewController();
  ~EDAVNotepadViewController() override;

  const QVariantMap &options() const { return m_options; }
  void setOptions(const QVariantMap &options) { m_options = options; }
  const NSManagedObjectContextPtr &managedObjectContext() const { return m_context; }
  void setManagedObjectContext(const NSManagedObjectContextPtr &context) { m_context = context; }

  const UINavigationControllerPtr &noteNavigationController();
  const EDAVNoteListViewControllerPtr &noteListViewController();
  const UIViewPtr &upDownControl();
  std::shared_ptr<EDNoteShareController> noteShareController();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override;
  void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                      const UIViewControllerPtr &viewController, bool animated) override;
  // The theme's back button sends onBack: by name.
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void onBack();
  void deleteNote();
  void addNote();
  void shareButtonTap();
  void updateToolbarItems(bool notePage, const CGRect &bounds);
  void updateiPadControlsWithBounds(const CGRect &bounds, bool showControls);
  // A still picture of the note stack laid over it, on top of the notepad's view; it does not
  // follow later changes of the stack.
  void takeScreenShot();

  const UIViewPtr &toolbar() const { return m_toolbar; }
  const UIButtonPtr &backButton() const { return m_backButton; }
  const UIButtonPtr &trashButton() const { return m_trashButton; }
  const UIButtonPtr &shareButton() const { return m_shareButton; }
  const UIButtonPtr &addButton() const { return m_addButton; }
  const UILabelPtr &titleLabel() const { return m_titleLabel; }
  // Created by the first screenshot.
  const UIImageViewPtr &animationView() const { return m_animationView; }
  const std::shared_ptr<UIPopoverController> &sharePopoverController() const { return m_sharePopover; }

protected:
  EDAVNotepadViewControllerPtr selfPtr();
  void buildPadLayout();
  void buildPhoneLayout();
  void dismissSharePopover(bool animated);

  QVariantMap m_options;
  NSManagedObjectContextPtr m_context;
  UINavigationControllerPtr m_navigation;
  EDAVNoteListViewControllerPtr m_list;
  std::shared_ptr<EDNoteShareController> m_shareController;
  std::shared_ptr<UIPopoverController> m_sharePopover;
  UIViewPtr m_toolbar;
  UIButtonPtr m_backButton, m_trashButton, m_shareButton, m_addButton;
  UILabelPtr m_titleLabel;
  UIImageViewPtr m_animationView;
};

#pragma once
// The phone player's notepad: the notepad with a Done button and a title that can be tapped. The
// player enlarges, splits and closes its pane when this notepad asks through the notifications.

#include "Controllers/Player/EDAVNotepadViewController.h"

class EDAVNotepadViewController_iPhone;
using EDAVNotepadViewController_iPhonePtr = std::shared_ptr<EDAVNotepadViewController_iPhone>;

class EDAVNotepadViewController_iPhone : public EDAVNotepadViewController {
public:
  void viewDidLoad() override;
  void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                      const UIViewControllerPtr &viewController, bool animated) override;
  void viewDidLayoutSubviews() override;

  // Done shows only while the list is on top and the pane is enlarged.
  void updateDoneButton();
  // Enlarged: closes; otherwise asks to be enlarged.
  void onTitleTapped();
  void onDone();
  // The player places the enlarged notepad 20 points from the top.
  bool isExpanded();

  const UIButtonPtr &titleButton() const { return m_titleButton; }
  const UIButtonPtr &doneButton() const { return m_doneButton; }

private:
  UIButtonPtr m_titleButton, m_doneButton;
};

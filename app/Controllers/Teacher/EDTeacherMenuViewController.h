#pragma once
// The teacher menu of the library's teacher avatar (profile, my materials, sign out). The teacher
// dashboard makes the real menu and registers its maker; until then make() logs once and answers
// nil, and the avatar opens no menu.

#include "UIKit/UIPopoverController.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDTeacherMenuViewControllerDelegate {
public:
  virtual ~EDTeacherMenuViewControllerDelegate() = default;
  virtual void editProfileTapped() = 0;
  virtual void myMaterialsTapped() = 0;
  virtual void signoutTapped() = 0;
  virtual void dismissTeacherMenuAndPresentViewController(const UIViewControllerPtr &controller) = 0;
};

class EDTeacherMenuViewController : public UIViewController {
public:
  using Maker = std::function<std::shared_ptr<EDTeacherMenuViewController>()>;
  static std::shared_ptr<EDTeacherMenuViewController> make();
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  void setDelegate(const std::shared_ptr<EDTeacherMenuViewControllerDelegate> &delegate) { m_delegate = delegate; }
  std::shared_ptr<EDTeacherMenuViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  virtual void setPresentingPopoverController(const UIPopoverControllerPtr &popover) = 0;

private:
  std::weak_ptr<EDTeacherMenuViewControllerDelegate> m_delegate;
};

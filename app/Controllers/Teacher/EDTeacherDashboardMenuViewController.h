#pragma once
// The teacher menu in its popover (320 x 334): the menu view, the inbox pushed in the same
// popover, and the profile photo changed from the avatar through the photo flow. A new photo goes
// to the server on a copy of the session's teacher; the session takes the teacher the server
// answers, so a failed update leaves the session's teacher as it was.

#include "Controllers/Teacher/EDTeacherInboxViewController.h"
#include "Controllers/Teacher/EDTeacherMenuView.h"
#include "Controllers/Teacher/EDTeacherMenuViewController.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"

#include "UIKit/UINavigationController.h"

#include <memory>

class EDTeacherDashboardMenuViewController : public EDTeacherMenuViewController,
                                             public EDTeacherMenuDelegate,
                                             public EDAvatarViewDelegate,
                                             public LMRPhotoUtilDelegate,
                                             public EDTeacherInboxAlertTableViewControllerDelegate {
public:
  static constexpr CGSize kMenuSize{320, 334};

  static std::shared_ptr<EDTeacherDashboardMenuViewController> make();
  EDTeacherDashboardMenuViewController() = default;
  ~EDTeacherDashboardMenuViewController() override;

  void setPresentingPopoverController(const UIPopoverControllerPtr &popover) override { m_popover = popover; }
  UIPopoverControllerPtr presentingPopoverController() const { return m_popover.lock(); }
  const std::shared_ptr<EDTeacherInboxViewController> &inboxViewController();
  const std::shared_ptr<EDTeacherMenuView> &teacherMenuView() const { return m_teacherMenuView; }
  const LMRPhotoUtilPtr &photoUtil() const { return m_photoUtil; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void forcePopoverSize();
  void teacherDidChange();

  void inboxTapped() override;
  void profileTapped() override;
  void materialsTapped() override;
  void signOutTapped() override;
  // From the inbox: on to the menu's owner.
  void dismissTeacherMenuAndPresentViewController(const UIViewControllerPtr &controller) override;

  void avatarViewDidTapAvatarPhotoFromRect(const EDAvatarViewPtr &view, const CGRect &rect) override;
  void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) override;

private:
  std::shared_ptr<EDTeacherDashboardMenuViewController> self() {
    return std::static_pointer_cast<EDTeacherDashboardMenuViewController>(shared_from_this());
  }
  // The teacher's picture in the avatar view: inline, or loaded from its address.
  void showTeacherPicture(bool clearWithout);

  std::weak_ptr<UIPopoverController> m_popover;
  std::shared_ptr<EDTeacherInboxViewController> m_inboxViewController;
  std::shared_ptr<EDTeacherMenuView> m_teacherMenuView;
  LMRPhotoUtilPtr m_photoUtil;
};

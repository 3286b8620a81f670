#include "Controllers/Teacher/EDTeacherDashboardMenuViewController.h"

#include "Controllers/Teacher/EDTeacherInboxViewController.h"
#include "Device/QVDevice.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIPopoverController.h"

namespace {
std::shared_ptr<LMRTeacher> EDTeacherMenu_teacher() {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  return data ? data->teacher() : nullptr;
}
} // namespace

std::shared_ptr<EDTeacherDashboardMenuViewController> EDTeacherDashboardMenuViewController::make() {
  return std::make_shared<EDTeacherDashboardMenuViewController>();
}

EDTeacherDashboardMenuViewController::~EDTeacherDashboardMenuViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

const std::shared_ptr<EDTeacherInboxViewController> &EDTeacherDashboardMenuViewController::inboxViewController() {
  if (!m_inboxViewController) {
    m_inboxViewController = EDTeacherInboxViewController::make();
    m_inboxViewController->setDelegate(std::static_pointer_cast<EDTeacherInboxAlertTableViewControllerDelegate>(self()));
    m_inboxViewController->setPresentingPopoverController(presentingPopoverController());
  }
  return m_inboxViewController;
}

void EDTeacherDashboardMenuViewController::loadView() {
  EDTeacherMenuViewController::loadView();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  const std::weak_ptr<EDTeacherDashboardMenuViewController> weak = self();
  LMRQXSession::registerForTeacherUpdateNotification(this, [weak](const NSNotification &) {
    if (const auto me = weak.lock()) me->teacherDidChange();
  });
  m_teacherMenuView = EDTeacherMenuView::make(CGRectMake(0, 0, kMenuSize.width, view()->bounds().size.height),
                                              std::static_pointer_cast<EDTeacherMenuDelegate>(self()));
  m_teacherMenuView->avatarView()->setDelegate(std::static_pointer_cast<EDAvatarViewDelegate>(self()));
  if (const auto teacher = EDTeacherMenu_teacher()) {
    m_teacherMenuView->avatarView()->setFirstName(teacher->firstName());
    m_teacherMenuView->avatarView()->setLastName(teacher->lastName());
  }
  view()->addSubview(m_teacherMenuView);
}

void EDTeacherDashboardMenuViewController::showTeacherPicture(bool clearWithout) {
  const auto teacher = EDTeacherMenu_teacher();
  const auto avatar = m_teacherMenuView->avatarView();
  if (!teacher || teacher->imageURL().isEmpty()) {
    if (clearWithout) avatar->setAvatarImage(nullptr);
    return;
  }
  if (teacher->isImageURLBase64EncodedImage()) {
    avatar->setAvatarImage(teacher->profileImage());
  } else {
    const std::weak_ptr<EDAvatarView> weakAvatar = avatar;
    LMRImageUtils::imageForURL(teacher->imageURL(), CGSizeMake(200, 200), [weakAvatar](const UIImagePtr &image) {
      // Never waited for; a menu gone by then takes nothing.
      dispatch_async(dispatch_get_main_queue(), [weakAvatar, image] {
        if (const auto live = weakAvatar.lock()) live->setAvatarImage(image);
      });
    });
  }
  avatar->setNeedsDisplay();
}

void EDTeacherDashboardMenuViewController::viewWillAppear(bool animated) {
  EDTeacherMenuViewController::viewWillAppear(animated);
  if (const auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
  forcePopoverSize();
  if (!m_teacherMenuView->avatarView()->avatarImage()) showTeacherPicture(false);
}

void EDTeacherDashboardMenuViewController::viewDidAppear(bool animated) {
  EDTeacherMenuViewController::viewDidAppear(animated);
  forcePopoverSize();
}

void EDTeacherDashboardMenuViewController::forcePopoverSize() {
  if (!(preferredContentSize() == kMenuSize && view()->bounds().size == kMenuSize)) {
    // Two sizes in a row make a popover notice the change.
    setPreferredContentSize(CGSizeMake(kMenuSize.width - 1, kMenuSize.height - 1));
    setPreferredContentSize(kMenuSize);
  }
  if (QVSystemVersionAtLeast8_0())
    if (const auto popover = presentingPopoverController(); popover && popover->popoverContentSize() != kMenuSize)
      popover->setPopoverContentSize(kMenuSize);
}

void EDTeacherDashboardMenuViewController::teacherDidChange() {
  const std::weak_ptr<EDTeacherDashboardMenuViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    const auto me = weak.lock();
    if (!me || !me->m_teacherMenuView) return;
    me->showTeacherPicture(true);
    if (const auto teacher = EDTeacherMenu_teacher();
        teacher && (!teacher->firstName().isEmpty() || !teacher->lastName().isEmpty())) {
      me->m_teacherMenuView->avatarView()->setFirstName(teacher->firstName());
      me->m_teacherMenuView->avatarView()->setLastName(teacher->lastName());
    }
    me->m_teacherMenuView->setNeedsLayout();
    me->view()->setNeedsLayout();
  });
}

void EDTeacherDashboardMenuViewController::inboxTapped() {
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(inboxViewController(), true);
}

void EDTeacherDashboardMenuViewController::profileTapped() {
  if (const auto owner = delegate()) owner->editProfileTapped();
}

void EDTeacherDashboardMenuViewController::materialsTapped() {
  if (const auto owner = delegate()) owner->myMaterialsTapped();
}

void EDTeacherDashboardMenuViewController::signOutTapped() {
  if (const auto owner = delegate()) owner->signoutTapped();
}

void EDTeacherDashboardMenuViewController::dismissTeacherMenuAndPresentViewController(const UIViewControllerPtr &controller) {
  if (const auto owner = delegate()) owner->dismissTeacherMenuAndPresentViewController(controller);
}

void EDTeacherDashboardMenuViewController::avatarViewDidTapAvatarPhotoFromRect(const EDAvatarViewPtr &, const CGRect &rect) {
  m_photoUtil = LMRPhotoUtil::make();
  if (!m_photoUtil) return;
  m_photoUtil->setDelegate(std::static_pointer_cast<LMRPhotoUtilDelegate>(self()));
  m_photoUtil->setHasCancel(true);
  if (const auto teacher = EDTeacherMenu_teacher()) {
    if (teacher->isImageURLBase64EncodedImage())
      m_photoUtil->setImage(teacher->profileImage());
    else
      m_photoUtil->setImageURL(teacher->imageURL());
  }
  m_photoUtil->presentActionSheetPopoverFromRect(rect, m_teacherMenuView, self());
}

void EDTeacherDashboardMenuViewController::didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) {
  const auto current = EDTeacherMenu_teacher();
  if (!current) return;
  // A copy goes to the server; the session takes the teacher the server answers, so a failure
  // leaves the session's teacher as it was.
  const auto teacher = std::dynamic_pointer_cast<LMRTeacher>(current->copyObject());
  if (!teacher) return;
  teacher->setOriginalFilename(QStringLiteral("profile-pic.jpg"));
  teacher->setImageURL(photo ? ED::base64Image(photo) : QString());
  teacher->setImageRef(QString());
  const std::weak_ptr<EDTeacherDashboardMenuViewController> weak = self();
  LMRTeacherService().updateTeacher(teacher, [weak, photo](const auto &, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, photo, error] {
      const auto me = weak.lock();
      if (!me) return;
      if (error) {
        auto alert = std::make_shared<UIAlertView>(
            QString(), NSLocalizedString(QStringLiteral("Couldn't update profile image, please try again later.")),
            std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")));
        alert->show();
      } else {
        me->m_teacherMenuView->avatarView()->setAvatarImage(photo);
      }
      me->dismissViewControllerAnimatedCompletion(true, {});
    });
  });
}

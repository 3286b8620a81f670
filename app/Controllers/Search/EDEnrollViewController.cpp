#include "Controllers/Search/EDEnrollViewController.h"

#include "Library/EDCourseEnroller.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Runtime/QVRegisteredHook.h"
#include "UIKit/UIAlertView.h"

namespace {
QVRegisteredHook<std::shared_ptr<EDEnrollViewController>(const std::shared_ptr<EDEnrollPreviewData> &)> &
EDEnrollViewController_maker() {
  static QVRegisteredHook<std::shared_ptr<EDEnrollViewController>(const std::shared_ptr<EDEnrollPreviewData> &)> hook(
      QStringLiteral("Enrolment: no confirmation screen registered; the preview is not shown"));
  return hook;
}

constexpr CGSize kPadSheetSize{540, 354};

// The enrolment carries the store account's sign-in: only https to the store's own hosts.
bool isAcceptableJoinURL(const NSURL &url) {
  return !url.isNil() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         EDCourseEnroller::isTrustedEnrollmentURL(url);
}
} // namespace

std::shared_ptr<EDEnrollViewController> EDEnrollViewController::make(
    const std::shared_ptr<EDEnrollPreviewData> &previewData) {
  const Maker maker = EDEnrollViewController_maker().get();
  return maker ? maker(previewData) : nullptr;
}
void EDEnrollViewController::setMaker(Maker maker) { EDEnrollViewController_maker().set(std::move(maker)); }

EDEnrollViewController::EDEnrollViewController(EDEnrollPreviewDataPtr previewData)
    : m_previewData(std::move(previewData)) {}

std::shared_ptr<EDEnrollViewController> EDEnrollViewController::selfPtr() {
  return std::static_pointer_cast<EDEnrollViewController>(shared_from_this());
}

void EDEnrollViewController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  m_confirmViewController = std::make_shared<EDEnrollConfirmViewController>();
  m_confirmViewController->setDelegate(std::weak_ptr<EDEnrollConfirmViewControllerDelegate>(selfPtr()));
  m_confirmViewController->setEnrollPreviewData(m_previewData);
  setViewControllers({m_confirmViewController});
}

CGSize EDEnrollViewController::preferredContentSize() const {
  return QVDeviceIsPadIdiom() ? kPadSheetSize : UINavigationController::preferredContentSize();
}

void EDEnrollViewController::viewWillLayoutSubviews() {
  UINavigationController::viewWillLayoutSubviews();
  if (!QVDeviceIsPadIdiom() || !QVSystemVersionAtMost7_1()) return;
  if (const auto super = view()->superview()) super->setBounds(CGRectMake(0, 0, kPadSheetSize.width, kPadSheetSize.height));
}

void EDEnrollViewController::enrollConfirmViewControllerDidCancel(EDEnrollConfirmViewController *card) {
  card->setButtonsEnabled(false);
  dismissViewControllerAnimatedCompletion(true);
}

void EDEnrollViewController::enrollConfirmViewControllerDidProceed(EDEnrollConfirmViewController *card) {
  card->setButtonsEnabled(false);
  const auto preview = card->enrollPreviewData();
  const NSURL joinURL = preview ? preview->joinURL() : NSURL();
  if (!isAcceptableJoinURL(joinURL)) {
    if (!joinURL.isNil())
      NSLog(QStringLiteral("Enrolment: the join URL is not a store address over https; nothing is sent"));
    dismissWithEnrollFailedAlert();
    return;
  }
  m_enrollRequest = std::make_shared<EDEnrollRequest>(joinURL);
  m_enrollRequest->setDelegate(std::weak_ptr<EDEnrollRequestDelegate>(selfPtr()));
  m_enrollRequest->send();
}

void EDEnrollViewController::enrollRequestDidFinish(const std::shared_ptr<EDEnrollRequest> &,
                                                    const EDEnrollRequestResultPtr &result, const NSErrorPtr &error) {
  const auto keep = selfPtr();
  m_enrollRequest.reset();
  if (!result) {
    // An answer with neither a result nor an error still ends the flow: the sheet would otherwise
    // stay up with both buttons disabled.
    (void)error;
    dismissWithEnrollFailedAlert();
    return;
  }
  switch (result->status()) {
  case 2: return joinWithOptions(result, {{QStringLiteral("subscribe"), true}});
  case 1: return joinWithOptions(result, {{QStringLiteral("subscribe"), true}, {QStringLiteral("pending"), true}});
  case -1: return dismissWithEnrollBlockedAlert();
  default: return dismissWithEnrollFailedAlert();
  }
}

void EDEnrollViewController::joinWithOptions(const EDEnrollRequestResultPtr &result, const QVariantMap &options) {
  // Approved or pending without a course to sync is no enrolment the library can follow.
  if (result->courseURL().isNil()) return dismissWithEnrollFailedAlert();
  if (const auto library = EDCourseLibrary::sharedInstance())
    library->addSyncOperationForCourseURL(result->courseURL(), options);
  dismissViewControllerAnimatedCompletion(true, [] {
    const auto root = EDRootViewController::sharedInstance();
    const auto study = root ? root->studyViewController() : nullptr;
    if (!study) return;
    study->presentLibrary(true);
    study->switchToStudentLibraryViewController();
  });
}

void EDEnrollViewController::dismissWithEnrollFailedAlert() {
  dispatch_async(dispatch_get_main_queue(), [self = selfPtr()] {
    self->dismissViewControllerAnimatedCompletion(true);
    EDUtil::presentEnrollFailAlert();
  });
}

void EDEnrollViewController::dismissWithEnrollBlockedAlert() {
  dispatch_async(dispatch_get_main_queue(), [self = selfPtr()] {
    self->dismissViewControllerAnimatedCompletion(true);
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("EnrollBlockedTitle")),
                                               NSLocalizedString(QStringLiteral("EnrollBlockedBody")),
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString(QStringLiteral("Enroll Fail OK")));
    alert->show();
  });
}

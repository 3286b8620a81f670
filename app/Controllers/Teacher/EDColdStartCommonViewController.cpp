#include "Controllers/Teacher/EDColdStartCommonViewController.h"

#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Network/LMRWakeResponse.h"
#include "Shell/Root/EDRootViewController.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNull.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
std::shared_ptr<LMRWakeResponse> EDColdStart_wake() {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  return data ? data->wakeResponse() : nullptr;
}
} // namespace

std::optional<QString> EDColdStartCommonViewController::sentRequiredTermsId(const std::shared_ptr<LMRWakeResponse> &wake) {
  if (!wake) return std::nullopt;
  // Present is what counts: an empty text reads back as a null one, which is no absence.
  const QVariant value = wake->valueForKey(QStringLiteral("requiredTermsId"));
  if (!value.isValid() || NSNull::isNull(value)) return std::nullopt;
  const QString text = wake->requiredTermsId();
  return text.isNull() ? QStringLiteral("") : text;
}

void EDColdStartCommonViewController::setBlocked(bool blocked) {
  const auto item = navigationItem();
  for (const auto &button : {item->rightBarButtonItem(), item->leftBarButtonItem(), item->backBarButtonItem()})
    if (button) button->setEnabled(!blocked);
  view()->setUserInteractionEnabled(!blocked);
  view()->setAlpha(blocked ? 0.2 : 1);
  if (blocked) {
    const auto navigation = navigationController();
    const CGFloat height = navigation ? navigation->navigationBar()->frame().size.height : 44;
    m_progressView =
        EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, 0, height), NSLocalizedString(QStringLiteral("Saving")));
    item->setTitleView(m_progressView);
  } else if (m_progressView) {
    item->setTitleView(nullptr);
    m_progressView.reset();
  }
}

void EDColdStartCommonViewController::createOrUpdateTeacher() {
  if (!m_teacher || m_saving) return;
  setBlocked(true);
  m_saving = true;
  const auto wake = EDColdStart_wake();
  if (const auto required = sentRequiredTermsId(wake)) m_teacher->setAgreedTermsVersion(*required);
  m_teacher->setAccountState(QStringLiteral("active"));
  if (wake && wake->accountState() == QLatin1String("new")) m_newTeacher = false;
  const std::weak_ptr<EDColdStartCommonViewController> weak =
      std::static_pointer_cast<EDColdStartCommonViewController>(shared_from_this());
  const auto finished = [weak](const auto &, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, error] {
      if (const auto me = weak.lock()) me->saveFinished(error);
    });
  };
  if (m_newTeacher)
    LMRTeacherService().createTeacher(m_teacher, finished);
  else
    LMRTeacherService().updateTeacher(m_teacher, finished);
}

void EDColdStartCommonViewController::saveFinished(const NSErrorPtr &error) {
  m_saving = false;
  if (error) {
    setBlocked(false);
    m_alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Unable to Create Profile")),
                                            NSLocalizedString(QStringLiteral("Try again later.")),
                                            std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")));
    m_alert->show();
    callCompletion(false);
    return;
  }
  // Whatever follows, the step itself is no longer busy.
  setBlocked(false);
  switch (m_nextStep) {
  case kNextStepOpenWorkspace:
    dismissViewControllerAnimatedCompletion(true, {});
    EDRootViewController::sharedInstance()->switchToTeacherViewController({});
    callCompletion(true);
    break;
  case kNextStepNewCourseInSheet:
    if (const auto navigation = navigationController())
      if (const auto step1 = EDAddCourseStep1ViewController::make()) navigation->pushViewControllerAnimated(step1, true);
    callCompletion(true);
    break;
  case kNextStepWorkspaceAndNewCourse:
    dismissViewControllerAnimatedCompletion(true, [] {
      const auto root = EDRootViewController::sharedInstance();
      root->switchToTeacherViewController({});
      if (const auto container = root->courseLibrariesContainingViewController()) container->showAddCourse();
    });
    callCompletion(true);
    break;
  default: callCompletion(true); break;
  }
}

void EDColdStartCommonViewController::cancelFlow() {
  const auto completion = m_completion;
  dismissViewControllerAnimatedCompletion(true, [completion] {
    if (completion) completion(false);
  });
}

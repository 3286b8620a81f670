#include "Controllers/Teacher/EDTeacherDashboardCourseActionHandler.h"

#include "Controllers/Teacher/EDCourseNameAndTypeChooserViewController.h"
#include "Device/Reachability.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Runtime/QVRegisteredHook.h"
#include "Shell/Categories/UIActionSheet+SPI_UIActionSheet.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPopoverController.h"

#include <mutex>

namespace {
QVRegisteredHook<UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &, NSUInteger,
                                     EDTeacherDashboardCourseActionHandler::DismissHandler)> &
EDCourseActions_sendForm() {
  static QVRegisteredHook<UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &, NSUInteger,
                                              EDTeacherDashboardCourseActionHandler::DismissHandler)>
      hook(QStringLiteral("Send a copy or transfer: no hand-off form registered; the form does not open"));
  return hook;
}

QVRegisteredHook<void(const std::shared_ptr<LMRLiteCourse> &, EDTeacherDashboardCourseActionHandler::DismissHandler,
                      std::function<void(const UIViewControllerPtr &)>)> &
EDCourseActions_catalogueForm() {
  static QVRegisteredHook<void(const std::shared_ptr<LMRLiteCourse> &,
                               EDTeacherDashboardCourseActionHandler::DismissHandler,
                               std::function<void(const UIViewControllerPtr &)>)>
      hook(QStringLiteral("Public catalogue: no catalogue request form registered; the form does not open"));
  return hook;
}

void EDCourseActions_alert(const QString &title, const QString &message) {
  auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(),
                                             NSLocalizedString(QStringLiteral("OK")));
  alert->show();
}

std::shared_ptr<LMRTeacherSessionData> EDCourseActions_sessionData() {
  const auto session = LMRQXSession::sharedInstance();
  return session ? session->teacherSessionData() : nullptr;
}

bool EDCourseActions_teacherAffiliated() {
  const auto data = EDCourseActions_sessionData();
  const auto teacher = data ? data->teacher() : nullptr;
  return teacher && teacher->isAffiliated();
}
} // namespace

void EDTeacherDashboardCourseActionHandler::setSendFormMaker(SendFormMaker maker) {
  EDCourseActions_sendForm().set(std::move(maker));
}

void EDTeacherDashboardCourseActionHandler::setCatalogueFormMaker(CatalogueFormMaker maker) {
  EDCourseActions_catalogueForm().set(std::move(maker));
}

EDTeacherDashboardCourseActionHandler::EDTeacherDashboardCourseActionHandler(std::shared_ptr<LMRLiteCourse> course,
                                                                             UIViewControllerPtr currentViewController,
                                                                             DismissHandler dismissCompletion)
    : m_course(std::move(course)), m_currentViewController(std::move(currentViewController)),
      m_dismissHandler(std::move(dismissCompletion)) {}

void EDTeacherDashboardCourseActionHandler::sharrowTappedInView(const CGRect &rect, const UIViewPtr &view) {
  if (!m_course) return;
  m_canAddToCatalog = m_course->teacherRoleType() == 4 && EDCourseActions_teacherAffiliated() &&
                      NSNumber::boolValue(m_course->isAffiliated()) && !m_course->isMarkedCourse() &&
                      !m_course->isPublishedCourse();
  m_canTransfer = m_course->transferRecipient().isEmpty();
  QStringList buttons{NSLocalizedString(QStringLiteral("Duplicate")), NSLocalizedString(QStringLiteral("Send a Copy"))};
  if (m_canTransfer) buttons << NSLocalizedString(QStringLiteral("Transfer"));
  if (m_canAddToCatalog) buttons << NSLocalizedString(QStringLiteral("Add to Public Catalog"));
  m_actionSheet = std::make_shared<UIActionSheet>(QString(), weak_from_this(), QStringLiteral(""), QString(), buttons);
  ED::spi_presentFromRect(m_actionSheet, rect, view, UIPopoverArrowDirectionAny, {}, 0, true);
}

void EDTeacherDashboardCourseActionHandler::didDismissWithButtonIndex(const UIActionSheetPtr &, NSInteger index) {
  const std::weak_ptr<EDTeacherDashboardCourseActionHandler> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, index] {
    const auto me = weak.lock();
    if (!me) return;
    if (index == 0) {
      me->duplicateTapped();
    } else if (index == 1) {
      me->sendCopyTapped();
    } else if (index == 2) {
      if (me->m_canTransfer)
        me->transferTapped();
      else if (me->m_canAddToCatalog)
        me->addToCatalogTapped();
    } else if (index == 3 && me->m_canTransfer && me->m_canAddToCatalog && EDCourseActions_teacherAffiliated() &&
               NSNumber::boolValue(me->m_course->isAffiliated())) {
      me->addToCatalogTapped();
    }
  });
}

void EDTeacherDashboardCourseActionHandler::dismissSheet() {
  if (m_actionSheet) m_actionSheet->dismissWithClickedButtonIndexAnimated(kNoButton, false);
}

void EDTeacherDashboardCourseActionHandler::present(const UIViewControllerPtr &form) {
  if (!form || !m_currentViewController) return;
  auto navigation = std::make_shared<UINavigationController>(form);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  m_currentViewController->presentViewControllerAnimatedCompletion(navigation, true);
}

void EDTeacherDashboardCourseActionHandler::duplicateTapped() {
  if (notReachable()) {
    displayNoConnection();
    return;
  }
  const auto data = EDCourseActions_sessionData();
  if (data && data->atOrOverCourseLimit()) {
    EDCourseActions_alert(
        NSLocalizedString(QStringLiteral("Course limit reached.")),
        NSLocalizedString(QStringLiteral("You cannot duplicate this course because you have reached your %@ course limit."))
            .replace(QStringLiteral("%@"), QVLocalizedStringFromNumber(12)));
    return;
  }
  present(EDCourseNameAndTypeChooserViewController::makeWithLiteCourse(m_course, m_dismissHandler));
}

void EDTeacherDashboardCourseActionHandler::sendCopyTapped() {
  if (notReachable()) {
    displayNoConnection();
    return;
  }
  if (const auto make = EDCourseActions_sendForm().get()) present(make(m_course, 0, m_dismissHandler));
}

void EDTeacherDashboardCourseActionHandler::transferTapped() {
  if (notReachable()) {
    displayNoConnection();
    return;
  }
  if (const auto make = EDCourseActions_sendForm().get()) present(make(m_course, 1, m_dismissHandler));
}

void EDTeacherDashboardCourseActionHandler::addToCatalogTapped() {
  if (notReachable()) {
    displayNoConnection();
    return;
  }
  if (!m_course->containsCourseImage()) {
    displayNoCourseImageAlert();
    return;
  }
  const auto make = EDCourseActions_catalogueForm().get();
  if (!make) return;
  const std::weak_ptr<EDTeacherDashboardCourseActionHandler> weak = weak_from_this();
  make(m_course, m_dismissHandler, [weak](const UIViewControllerPtr &form) {
    if (const auto me = weak.lock()) me->present(form);
  });
}

void EDTeacherDashboardCourseActionHandler::copyEnrollCodeTapped() {
  static std::once_flag said;
  std::call_once(said, [] { NSLogString(QStringLiteral("Course actions: no pasteboard yet; the enrolment code is not copied")); });
}

bool EDTeacherDashboardCourseActionHandler::notReachable() {
  return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() == NotReachable;
}

void EDTeacherDashboardCourseActionHandler::displayNoConnection() {
  dispatch_async(dispatch_get_main_queue(), [] {
    EDCourseActions_alert(NSLocalizedString(QStringLiteral("No Internet Connection")),
                          NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_BODY")));
  });
}

void EDTeacherDashboardCourseActionHandler::displayNoCourseImageAlert() {
  dispatch_async(dispatch_get_main_queue(), [] {
    // Shown as they stand.
    auto alert = std::make_shared<UIAlertView>(
        QStringLiteral("Course Image Required"),
        QStringLiteral("Your course must have a course image before you can make the course public. Tap Admin from "
                       "inside the course to add a course image."),
        std::weak_ptr<UIAlertViewDelegate>(), QStringLiteral("OK"));
    alert->show();
  });
}

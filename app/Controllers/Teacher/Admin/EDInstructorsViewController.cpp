#include "Controllers/Teacher/Admin/EDInstructorsViewController.h"

#include "Controllers/Teacher/Admin/EDTeacherTableSectionHeaderView.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRConstants.h"
#include "Teacher/LMRCourseService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "Views/UIColor+QVAdditions.h"

namespace {

QString EDInstructors_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

QString EDInstructors_roleKey(const LMRCourseTeacherPtr &teacher) {
  return QString::number(teacher ? LMRConstants::teacherRoleTypeForRoleString(teacher->role()) : 0);
}

UIImagePtr EDInstructors_scaled(const UIImagePtr &image, CGFloat side) {
  return image ? LMRImageUtils::scaleWithDeviceScale(image, CGSizeMake(side, side)) : nullptr;
}

UIImagePtr EDInstructors_largePlaceholder() {
  return EDInstructors_scaled(UIImage::imageNamed(QStringLiteral("tmp_large_placeholder_profile")), 90);
}

} // namespace

// MARK: - Roles

QHash<QString, QString> EDInstructorsViewController::localizedTeacherRoleMap() {
  return {{QStringLiteral("1"), NSLocalizedString(QStringLiteral("Contributor"))},
          {QStringLiteral("2"), NSLocalizedString(QStringLiteral("Pending"))},
          {QStringLiteral("3"), NSLocalizedString(QStringLiteral("Declined"))},
          {QStringLiteral("4"), NSLocalizedString(QStringLiteral("Owner"))}};
}

const QHash<QString, unsigned int> &EDInstructorsViewController::teacherStateMap() {
  static const QHash<QString, unsigned int> map{{QStringLiteral("1"), EDInstructorsCell::Contributor},
                                                {QStringLiteral("2"), EDInstructorsCell::Pending},
                                                {QStringLiteral("3"), EDInstructorsCell::Declined},
                                                {QStringLiteral("4"), EDInstructorsCell::Owner}};
  return map;
}

bool EDInstructorsViewController::isLoggedInTeacherContributor() const {
  return m_currentLiteCourse && m_currentLiteCourse->teacherRoleType() == 1;
}

QStringList EDInstructorsViewController::contributorsEmail() const {
  QStringList emails;
  for (const auto &teacher : m_tableViewDataSource)
    if (teacher && teacher->role() != QLatin1String("owner")) emails << teacher->accountPrimaryEmail();
  return emails;
}

// MARK: - Views

const UITableViewPtr &EDInstructorsViewController::tableView() {
  if (!m_tableView) {
    m_tableView = std::make_shared<UITableView>(CGRectZero, UITableViewStylePlain);
    m_tableView->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self()));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self()));
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_tableView->registerClassForCellReuseIdentifier<EDInstructorsCell>(kCellIdentifier);
    view()->addSubview(m_tableView);
  }
  return m_tableView;
}

const std::shared_ptr<UIRefreshControl> &EDInstructorsViewController::refreshControl() {
  if (!m_refreshControl) {
    m_refreshControl = std::make_shared<UIRefreshControl>();
    m_refreshControl->addTargetActionForControlEvents(self(), QStringLiteral("pulledToRefresh:"),
                                                      &EDInstructorsViewController::pulledToRefresh,
                                                      UIControlEventValueChanged);
  }
  return m_refreshControl;
}

const EDAdimSettingsFooterViewPtr &EDInstructorsViewController::instructorsFooterView() {
  if (!m_instructorsFooterView) {
    m_instructorsFooterView = std::make_shared<EDAdimSettingsFooterView>(CGRectZero);
    m_instructorsFooterView->setLoggedInTeacherIsContributor(isLoggedInTeacherContributor());
    m_instructorsFooterView->setConfigurationMode(EDAdimSettingsFooterView::Instructors);
    m_instructorsFooterView->setDelegate(std::static_pointer_cast<EDAdimSettingsFooterViewDelegate>(self()));
    m_instructorsFooterView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  return m_instructorsFooterView;
}

const std::shared_ptr<EDCourseSettingsContributorViewController> &EDInstructorsViewController::contributorViewController() {
  if (!m_contributorViewController) {
    m_contributorViewController = std::make_shared<EDCourseSettingsContributorViewController>();
    m_contributorViewController->setDelegate(std::static_pointer_cast<EDCourseSettingsContributorViewDelegate>(self()));
  }
  return m_contributorViewController;
}

const UIPopoverControllerPtr &EDInstructorsViewController::popoverViewController() {
  if (!m_popoverViewController) {
    m_popoverViewController = std::make_shared<UIPopoverController>(contributorViewController());
    m_popoverViewController->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  }
  return m_popoverViewController;
}

// MARK: - Loading and layout

void EDInstructorsViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setAutoresizesSubviews(false);
  const auto session = LMRQXSession::sharedInstance();
  m_course = LMRQXSession::currentCourse();
  m_currentLoggedInTeacher = session ? session->teacher() : nullptr;
  m_currentLiteCourse = session ? session->teacherSessionData()->currentLiteCourse() : nullptr;
  m_tableViewDataSource = m_course ? m_course->courseTeachers() : QList<LMRCourseTeacherPtr>();
  tableView()->addSubview(refreshControl());
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  tableView()->setTableFooterView(instructorsFooterView());
}

void EDInstructorsViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  tableView()->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
  CGRect footer = instructorsFooterView()->frame();
  footer.size = CGSizeMake(b.size.width, kFooterHeight);
  instructorsFooterView()->setFrame(footer);
  updateButtonState();
}

void EDInstructorsViewController::updateButtonState() {
  instructorsFooterView()->setEmailButtonEnabled(m_tableViewDataSource.size() > 1);
}

// MARK: - The table

NSInteger EDInstructorsViewController::numberOfSectionsInTableView(const UITableViewPtr &) { return 1; }

NSInteger EDInstructorsViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(m_tableViewDataSource.size());
}

std::optional<CGFloat> EDInstructorsViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return kHeaderHeight;
}

UIViewPtr EDInstructorsViewController::viewForHeaderInSection(const UITableViewPtr &table, NSInteger) {
  auto header = std::make_shared<EDTeacherTableSectionHeaderView>(CGRectMake(0, 0, table->bounds().size.width, kHeaderHeight));
  header->setBackgroundColor(QV::colorWithHexValue(0xF1F1F1));
  header->setHideTopBorder(true);
  header->setSectionTitleIndent(65);
  header->sectionTitle()->setText(EDInstructors_text("Name"));
  header->sectionTitle()->setFont(UIFont::systemFontOfSize(14));
  header->setContainsSecondTitle(true);
  header->setSecondTitleXPosition(EDInstructorsCell::kNameColumnX);
  header->sectionSecondTitle()->setText(EDInstructors_text("Role"));
  header->sectionSecondTitle()->setFont(UIFont::systemFontOfSize(14));
  return header;
}

UITableViewCellPtr EDInstructorsViewController::cellForRowAtIndexPath(const UITableViewPtr &table,
                                                                      const NSIndexPath &indexPath) {
  const auto cell =
      std::dynamic_pointer_cast<EDInstructorsCell>(table->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath));
  const auto teacher = m_tableViewDataSource.value(indexPath.row());
  if (!cell || !teacher) return cell;
  cell->setDelegate(std::static_pointer_cast<EDInstructorsCellDelegate>(self()));
  cell->setIsLoggedInTeacherContributor(isLoggedInTeacherContributor());
  const QString roleKey = EDInstructors_roleKey(teacher);
  cell->role()->setText(localizedTeacherRoleMap().value(roleKey));
  const unsigned int state = teacherStateMap().value(roleKey, EDInstructorsCell::Other);
  cell->setState(state);
  const bool invitation = state == EDInstructorsCell::Pending || state == EDInstructorsCell::Declined;
  cell->fullName()->setText(invitation ? teacher->zelvarId() : teacher->fullNameWithSalutation(true));

  const QString url = teacher->imageUrl();
  if (url.isEmpty()) {
    cell->setLargeProfileImage(EDInstructors_largePlaceholder());
    cell->avatar()->setImage(EDInstructors_largePlaceholder());
  }
  // The row remembers whom it shows; a picture that comes after the row moved on is dropped.
  const QString identity = teacher->externalId() + u'|' + teacher->zelvarId() + u'|' + url;
  cell->setShownIdentity(identity);
  const std::weak_ptr<EDInstructorsViewController> weak = self();
  const std::weak_ptr<EDInstructorsCell> weakCell = cell;
  LMRImageUtils::imageForURL(url, [weak, weakCell, identity](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weak, weakCell, identity, image] {
      const auto me = weak.lock();
      const auto target = weakCell.lock();
      if (!me || !target || target->shownIdentity() != identity) return;
      me->updateImageForCell(image, target);
    });
  });
  return cell;
}

void EDInstructorsViewController::updateImageForCell(const UIImagePtr &image, const EDInstructorsCellPtr &cell) {
  if (image) {
    cell->setLargeProfileImage(EDInstructors_scaled(image, 90));
    cell->avatar()->setImage(EDInstructors_scaled(image, 28));
  } else {
    cell->setLargeProfileImage(EDInstructors_largePlaceholder());
    cell->avatar()->setImage(EDInstructors_scaled(UIImage::imageNamed(QStringLiteral("instructor_placeholder_mini")), 28));
  }
  cell->setNeedsLayout();
}

// MARK: - Refresh

void EDInstructorsViewController::pulledToRefresh(const UIActionTargetPtr &) {
  const std::weak_ptr<EDInstructorsViewController> weak = self();
  LMRCourseService().refetchCurrentFullCourse([weak](const LMRCoursePtr &course) {
    dispatch_async(dispatch_get_main_queue(), [weak, course] {
      const auto me = weak.lock();
      if (!me) return;
      me->refreshControl()->endRefreshing();
      // A failed refetch keeps the list it had.
      if (course) {
        me->m_course = course;
        me->m_tableViewDataSource = course->courseTeachers();
      }
      me->tableView()->reloadData();
      me->updateButtonState();
    });
  });
}

// MARK: - The contributor card

LMRCourseTeacherPtr EDInstructorsViewController::teacherOfCell(const EDInstructorsCellPtr &cell) const {
  if (!cell || !m_tableView) return nullptr;
  const auto path = m_tableView->indexPathForCell(cell);
  return path ? m_tableViewDataSource.value(path->row()) : nullptr;
}

void EDInstructorsViewController::infoButtonCell(const UIButtonPtr &button, const EDInstructorsCellPtr &cell) {
  const auto teacher = teacherOfCell(cell);
  if (!teacher || !button) return;
  m_selectedContributorCell = cell;
  m_selectedContributor = teacher;
  CGRect anchor = button->frame();
  anchor.origin.x += button->contentEdgeInsets().left;
  const auto &card = contributorViewController();
  const QString name = teacher->fullNameWithSalutation(true);
  card->setName(name.isEmpty() ? QStringLiteral("Unknown") : name);
  card->setProfileImage(cell->largeProfileImage());
  card->setEmail(teacher->accountPrimaryEmail());
  card->setState(cell->state());
  card->view()->layoutIfNeeded();
  card->viewWillLayoutSubviews();
  popoverViewController()->setPopoverContentSize(card->preferredContentSize());
  popoverViewController()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor, cell,
                                                                                       UIPopoverArrowDirectionAny, true);
}

void EDInstructorsViewController::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popoverController,
                                                                    CGRect *rect, UIViewPtr *view) {
  const auto cell = m_selectedContributorCell.lock();
  if (popoverController != m_popoverViewController || !cell) return;
  *rect = cell->infoButton()->frame();
  *view = cell;
}

void EDInstructorsViewController::removeContributorTapped() {
  popoverViewController()->dismissPopoverAnimated(false);
  const auto teacher = m_selectedContributor;
  if (!teacher) return;
  QString display = teacher->fullNameWithSalutation(true);
  if (display.isEmpty()) display = teacher->accountPrimaryEmail();
  const std::weak_ptr<EDInstructorsViewController> weak = self();
  m_alert = ED::alertViewWithSelectedIndexHandler(
      EDInstructors_text("Remove this Contributor from the course?"),
      EDInstructors_text("%@ will lose admin access to the course and stop receiving course updates.")
          .replace(QStringLiteral("%@"), display),
      EDInstructors_text("Cancel"),
      [weak](NSInteger index) {
        if (const auto me = weak.lock(); me && index == 1) me->removeSelectedContributor();
      },
      {EDInstructors_text("Remove")});
  m_alert->show();
}

void EDInstructorsViewController::removeSelectedContributor() {
  const auto teacher = m_selectedContributor;
  if (!teacher) return;
  m_requesting = true;
  const std::weak_ptr<EDInstructorsViewController> weak = self();
  LMRCourseService().deleteContributor(teacher, [weak, teacher](const NSErrorPtr &error) {
    const auto me = weak.lock();
    if (!me) return;
    me->m_requesting = false;
    if (error) return;
    // The row of the teacher asked about, wherever it stands now.
    const qsizetype at = me->m_tableViewDataSource.indexOf(teacher);
    if (at < 0) return;
    me->m_tableViewDataSource.removeAt(at);
    me->tableView()->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(NSInteger(at), 0)},
                                                            UITableViewRowAnimationFade);
    me->updateButtonState();
  });
}

// MARK: - Mail

void EDInstructorsViewController::emailContributorTapped() {
  popoverViewController()->dismissPopoverAnimated(false);
  if (!MFMailComposeViewController::canSendMail() || !m_selectedContributor) {
    showNoMailAlert();
    return;
  }
  presentMailComposeViewController({m_selectedContributor->accountPrimaryEmail()});
}

void EDInstructorsViewController::emailButtonTapped(const UIButtonPtr &) {
  if (!MFMailComposeViewController::canSendMail() || m_tableViewDataSource.isEmpty()) {
    showNoMailAlert();
    return;
  }
  presentMailComposeViewController(contributorsEmail());
}

void EDInstructorsViewController::showNoMailAlert() {
  m_alert = std::make_shared<UIAlertView>(EDInstructors_text("Email_No_AccountTitle"),
                                          EDInstructors_text("Email_No_AccountMesssage"),
                                          std::weak_ptr<UIAlertViewDelegate>(), EDInstructors_text("Email_No_AccountOKButton"));
  m_alert->show();
}

void EDInstructorsViewController::presentMailComposeViewController(const QStringList &recipients) {
  auto composer = std::make_shared<MFMailComposeViewController>();
  composer->setMailComposeDelegate(std::static_pointer_cast<MFMailComposeViewControllerDelegate>(self()));
  composer->setToRecipients(recipients);
  composer->setSubject(m_course ? m_course->longName() : QString());
  presentViewControllerAnimatedCompletion(composer, true);
}

void EDInstructorsViewController::didFinishWithResult(MFMailComposeViewController *, MFMailComposeResult result,
                                                      const NSErrorPtr &error) {
  if (result == MFMailComposeResultFailed && error)
    NSLog(QStringLiteral("Mail to the course's teachers failed: %1").arg(error->localizedDescription()));
  dismissViewControllerAnimatedCompletion(true);
}

// MARK: - Inviting and leaving

void EDInstructorsViewController::contributorButtonTapped(const UIButtonPtr &) {
  if (m_popoverViewController) m_popoverViewController->dismissPopoverAnimated(true);
  m_addContributorViewController =
      std::make_shared<EDSendCourseCopyViewController>(EDSendCourseCopyViewController::SendInvitation);
  const std::weak_ptr<EDInstructorsViewController> weak = self();
  m_addContributorViewController->setContributorBlock([weak](const LMRCourseTeacherPtr &teacher) {
    const auto me = weak.lock();
    if (!me || !teacher) return;
    me->m_tableViewDataSource.append(teacher);
    me->tableView()->reloadData();
    me->updateButtonState();
  });
  auto navigation = std::make_shared<UINavigationController>(m_addContributorViewController);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  presentViewControllerAnimatedCompletion(navigation, true);
}

void EDInstructorsViewController::leaveCourseTapped(const UIButtonPtr &) {
  if (m_popoverViewController) m_popoverViewController->dismissPopoverAnimated(false);
  const std::weak_ptr<EDInstructorsViewController> weak = self();
  m_alert = ED::alertViewWithSelectedIndexHandler(
      EDInstructors_text("Leave this Course?"),
      EDInstructors_text("You will lose admin access to the course and stop receiving course updates."),
      EDInstructors_text("Cancel"),
      [weak](NSInteger index) {
        if (const auto me = weak.lock(); me && index == 1) me->leaveCourse();
      },
      {EDInstructors_text("Leave")});
  m_alert->show();
}

void EDInstructorsViewController::leaveCourse() {
  const auto session = LMRQXSession::sharedInstance();
  const auto teacher = session ? session->teacher() : nullptr;
  if (!teacher) return;
  m_requesting = true;
  const std::weak_ptr<EDInstructorsViewController> weak = self();
  LMRCourseService().leaveContributedCourse(LMRCourseTeacher::initWithTeacher(teacher), [weak](const NSErrorPtr &error) {
    const auto me = weak.lock();
    if (me) me->m_requesting = false;
    if (error) return;
    if (const auto root = EDRootViewController::sharedInstance()) root->presentLibrary(true);
  });
}

#include "Controllers/Teacher/Admin/EDStudentRosterViewController.h"

#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRUpdateRoster.h"
#include "Teacher/LMRUpdateStudent.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include <QSet>

namespace {

const QString kEDStudentRosterCellIdentifier = QStringLiteral("NewRequestRosterCell");
const QString kEDStudentRosterEnrolled = QStringLiteral("ENROLLED");
const QString kEDStudentRosterBlocked = QStringLiteral("BLOCKED");
const QString kEDStudentRosterQueued = QStringLiteral("QUEUED");
const QString kEDStudentRosterWithdrawn = QStringLiteral("WITHDRAWN");

} // namespace

const QHash<QString, QString> &EDStudentRosterViewController::studentStateMap() {
  static const QHash<QString, QString> map{
      {QStringLiteral("1"), kEDStudentRosterQueued},
      {QStringLiteral("2"), kEDStudentRosterEnrolled},
      {QStringLiteral("3"), kEDStudentRosterBlocked},
  };
  return map;
}

std::shared_ptr<EDStudentRosterViewController> EDStudentRosterViewController::self() {
  return std::static_pointer_cast<EDStudentRosterViewController>(shared_from_this());
}

// MARK: - The host's calls

void EDStudentRosterViewController::setType(unsigned int type) {
  m_type = type;
  if (isViewLoaded()) view()->setNeedsLayout();
}

void EDStudentRosterViewController::reloadRoster() {
  tableView()->reloadData();
  checkEmptyState();
}

void EDStudentRosterViewController::setIsCourseFull(bool full) {
  m_isCourseFull = full;
  reloadRoster();
}

void EDStudentRosterViewController::setHideMessage(bool hide) { tableView()->setHidden(hide); }

// MARK: - Parts

const UITableViewPtr &EDStudentRosterViewController::tableView() {
  if (!m_tableView) {
    m_tableView = std::make_shared<UITableView>(CGRectZero, UITableViewStylePlain);
    m_tableView->setBackgroundColor(UIColor::whiteColor());
    const auto me = self();
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_tableView);
  }
  return m_tableView;
}

const EDAdimSettingsFooterViewPtr &EDStudentRosterViewController::rosterFooterView() {
  if (!m_footer) {
    m_footer = std::make_shared<EDAdimSettingsFooterView>(CGRectMake(0, 0, 0, kFooterHeight));
    m_footer->setConfigurationMode(EDAdimSettingsFooterView::Roster);
    m_footer->setDelegate(std::static_pointer_cast<EDAdimSettingsFooterViewDelegate>(self()));
    m_footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  return m_footer;
}

const EDLabelPtr &EDStudentRosterViewController::messageView() {
  if (!m_messageView) {
    m_messageView = std::make_shared<EDLabel>(tableView()->bounds());
    m_messageView->setNumberOfLines(0);
    m_messageView->setTextColor(UIColor::grayColor());
    m_messageView->setFont(UIFont::systemFontOfSize(18));
    m_messageView->setTextAlignment(NSTextAlignmentCenter);
    m_messageView->setEdgeInsets(UIEdgeInsetsMake(0, 80, 0, 80));
  }
  return m_messageView;
}

const EDRosterProfileViewPtr &EDStudentRosterViewController::profileView() {
  if (!m_profileView) {
    m_profileView = EDRosterProfileView::make();
    m_profileView->setDelegate(std::static_pointer_cast<EDRosterProfileViewDelegate>(self()));
  }
  return m_profileView;
}

void EDStudentRosterViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  m_service = std::make_unique<LMRCourseService>();
  tableView()->registerClassForCellReuseIdentifier<EDStudentRosterCell>(kEDStudentRosterCellIdentifier);
  tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView()->setBackgroundView(messageView());
  tableView()->setTableFooterView(rosterFooterView());
  checkEmptyState();
  reloadRoster();
}

void EDStudentRosterViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  // The whole pane: a host may have moved the view before its first layout.
  tableView()->setFrame(CGRectIntegral(CGRectMake(0, 0, b.size.width, b.size.height)));
  CGRect footer = rosterFooterView()->frame();
  footer.size = CGSizeMake(b.size.width, kFooterHeight);
  rosterFooterView()->setFrame(footer);
  const bool requests = m_type == EDStudentRosterTypeNewRequests;
  tableView()->setContentInset(UIEdgeInsetsMake(0, 0, requests ? 100 : 0, 0));
  rosterFooterView()->setHidden(!requests);
  checkEmptyState();
}

void EDStudentRosterViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (m_popover && m_popover->isPopoverVisible()) m_popover->dismissPopoverAnimated(false);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// MARK: - Rows

NSInteger EDStudentRosterViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_list ? NSInteger(m_list->size()) : 0;
}

std::optional<CGFloat> EDStudentRosterViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                              const NSIndexPath &) {
  return kRowHeight;
}

QString EDStudentRosterViewController::formattedDate(const std::optional<NSDate> &date) {
  return date ? QV::dateStringFromDate(*date, NSDateFormatterMediumStyle, NSDateFormatterNoStyle, false) : QString();
}

NSAttributedStringPtr EDStudentRosterViewController::boldFullName(const QString &fullName, const QString &lastName) {
  auto text = std::make_shared<NSMutableAttributedString>(fullName);
  const qsizetype at = lastName.trimmed().isEmpty() ? -1 : fullName.indexOf(lastName);
  // One font object for every row: a label takes the same name again as unchanged (nothing drawn
  // anew) only when its attributes hold the very same objects.
  static const UIFontPtr bold = UIFont::boldSystemFontOfSize(17);
  if (at >= 0)
    text->addAttribute(NSFontAttributeName, QVariant::fromValue(bold),
                       NSRange{NSUInteger(at), NSUInteger(lastName.size())});
  return text;
}

UITableViewCellPtr EDStudentRosterViewController::cellForRowAtIndexPath(const UITableViewPtr &table,
                                                                        const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDStudentRosterCell>(
      table->dequeueReusableCellWithIdentifierForIndexPath(kEDStudentRosterCellIdentifier, indexPath));
  const NSInteger row = indexPath.row();
  const auto &student = (*m_list)[std::size_t(row)];
  cell->setDelegate(std::static_pointer_cast<EDNewRequestRosterCellDelegate>(self()));
  cell->setType(m_type);
  cell->rowNumber()->setText(QString::number(row + 1));
  const QString name = EDUtil::localizedDisplayNameWithFirstName(student->firstName(), student->lastName(), QString());
  cell->fullName()->setAttributedText(boldFullName(name, student->lastName()));
  loadAvatar(cell, student);
  if (m_type == EDStudentRosterTypeNewRequests) {
    cell->requestDate()->setText(formattedDate(student->lastEnrollmentChangeDate()));
  } else {
    cell->requestDate()->setText(formattedDate(student->lastAccessDate()));
    cell->enrolledDate()->setText(formattedDate(student->lastEnrollmentChangeDate()));
  }
  if (!student->loadingMessage().isEmpty()) cell->progressViewWithMessage(student->loadingMessage());
  cell->setHideDividerForLastCell(std::size_t(row) + 1 == m_list->size());
  cell->setIsCourseFull(m_isCourseFull);
  return cell;
}

void EDStudentRosterViewController::loadAvatar(const EDStudentRosterCellPtr &cell, const LMRStudentPtr &student) {
  cell->avatar()->setImage(UIImage::imageNamed(QStringLiteral("placeholder_profile_sq")));
  const QString url = student->avatarUrl();
  if (url.isEmpty()) return;
  if (const auto cached = LMRImageUtils::imageForKey(url)) {
    cell->avatar()->setImage(LMRImageUtils::scaleWithDeviceScale(cached, CGSizeMake(28, 28)));
    return;
  }
  // A late picture lands only in a row still showing that student.
  const std::weak_ptr<EDStudentRosterCell> weakCell = cell;
  const QString id = student->zelvarId();
  const std::weak_ptr<EDStudentRosterViewController> weak = self();
  LMRImageUtils::imageForURL(url, [weakCell, weak, id](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weakCell, weak, id, image] {
      const auto me = weak.lock();
      const auto target = weakCell.lock();
      if (!me || !target || !me->m_list) return;
      const auto path = me->tableView()->indexPathForCell(target);
      if (!path || std::size_t(path->row()) >= me->m_list->size() ||
          (*me->m_list)[std::size_t(path->row())]->zelvarId() != id)
        return;
      const auto shown = image ? image : UIImage::imageNamed(QStringLiteral("placeholder_profile"));
      target->avatar()->setImage(LMRImageUtils::scaleWithDeviceScale(shown, CGSizeMake(28, 28)));
      target->setNeedsDisplay();
    });
  });
}

std::optional<CGFloat> EDStudentRosterViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return m_list && !m_list->empty() ? kHeaderHeight : 0;
}

UIViewPtr EDStudentRosterViewController::viewForHeaderInSection(const UITableViewPtr &table, NSInteger) {
  // The one of the same list and width is handed out again: its titles are drawn already.
  const CGRect frame = CGRectMake(0, 0, table->bounds().size.width, kHeaderHeight);
  if (m_headerView && m_headerView->type() == m_type && m_headerView->frame().size == frame.size)
    m_headerView->setHidden(false);
  else
    m_headerView = EDStudentRosterHeaderView::make(frame, m_type);
  m_headerView->setStudentTitle(NSLocalizedString(QStringLiteral("Student name")));
  m_headerView->setLastVisitTitle(NSLocalizedString(
      m_type == EDStudentRosterTypeNewRequests ? QStringLiteral("Request date") : QStringLiteral("Last visit")));
  m_headerView->setEnrolledTitle(
      NSLocalizedString(m_type == EDStudentRosterTypeBlocked ? QStringLiteral("Block Date") : QStringLiteral("Enrolled")));
  m_headerView->setApproveTitle(NSLocalizedString(QStringLiteral("Approve")));
  return m_headerView;
}

// MARK: - Empty state and the Approve All rule

QString EDStudentRosterViewController::localizedEmptyTextForSelectionType(unsigned int type) {
  switch (type) {
  case EDStudentRosterTypeNewRequests:
    return NSLocalizedString(QStringLiteral(
        "There are no pending requests.\nEnrolling students will be listed here until you approve them."));
  case EDStudentRosterTypeEnrolled:
    return NSLocalizedString(QStringLiteral(
        "There are no enrolled students.\nEnrolling students will be listed here after they are approved."));
  case EDStudentRosterTypeBlocked:
    return NSLocalizedString(
        QStringLiteral("There are no blocked students.\nStudents on this list cannot enroll in this course."));
  default:
    return {};
  }
}

void EDStudentRosterViewController::checkEmptyState() {
  const NSInteger rows = numberOfRowsInSection(tableView(), 0);
  m_isEmptyList = rows == 0;
  if (m_isEmptyList) {
    rosterFooterView()->setHidden(true);
    if (m_headerView) m_headerView->setHidden(true);
  }
  if (rows == 1) rosterFooterView()->setHidden(true);
  updateMessageView();
  checkButtonStates();
}

void EDStudentRosterViewController::updateMessageView() {
  const auto &message = messageView();
  message->setFrame(tableView()->bounds());
  if (!m_isEmptyList) {
    message->setHidden(true);
    return;
  }
  message->setHidden(false);
  const QString text = localizedEmptyTextForSelectionType(m_type);
  if (text.isEmpty()) {
    message->setText(text);
    return;
  }
  auto styled = std::make_shared<NSMutableAttributedString>(text);
  auto paragraph = ED::mutableParagraphStyleWithExactLineHeight(28);
  paragraph->setAlignment(NSTextAlignmentCenter);
  styled->addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(paragraph)),
                       NSRange{0, styled->length()});
  message->setAttributedText(styled);
}

NSUInteger EDStudentRosterViewController::studentsCountForEnrollmentType(const QString &state) const {
  if (!m_list) return 0;
  return NSUInteger(std::count_if(m_list->begin(), m_list->end(),
                                  [&](const LMRStudentPtr &s) { return s && s->enrollmentState() == state; }));
}

void EDStudentRosterViewController::checkButtonStates() {
  // The bulk buttons belong to the requests list; no other list shows its footer.
  if (m_type != EDStudentRosterTypeNewRequests) return;
  const auto enrolled = [&] {
    if (!m_allStudents) return studentsCountForEnrollmentType(kEDStudentRosterEnrolled);
    return NSUInteger(std::count_if(m_allStudents->begin(), m_allStudents->end(), [](const LMRStudentPtr &s) {
      return s && s->enrollmentState() == kEDStudentRosterEnrolled;
    }));
  };
  const NSUInteger counted = enrolled() + studentsCountForEnrollmentType(kEDStudentRosterQueued);
  const auto course = LMRQXSession::currentCourse();
  const auto institution = course ? course->institution() : nullptr;
  const bool affiliated = institution && institution->isAffiliated().toBool();
  const bool allowed = affiliated || counted < kApproveAllLimit;
  const auto &approveAll = rosterFooterView()->approveAllButton();
  approveAll->setEnabled(allowed && !m_progressView);
  approveAll->layer()->setOpacity(allowed ? 1.0f : 0.4f);
}

void EDStudentRosterViewController::refreshVisibleCells() {
  const std::weak_ptr<EDStudentRosterViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kRefreshDelay * 1e9)), dispatch_get_main_queue(),
                 [weak] {
                   const auto me = weak.lock();
                   if (!me) return;
                   // Only rows that still exist: a bulk change may have emptied the list since.
                   const auto rows = std::size_t(me->numberOfRowsInSection(me->tableView(), 0));
                   std::vector<NSIndexPath> paths;
                   for (const auto &path : me->tableView()->indexPathsForVisibleRows())
                     if (path.row() >= 0 && std::size_t(path.row()) < rows) paths.push_back(path);
                   if (!paths.empty())
                     me->tableView()->reloadRowsAtIndexPathsWithRowAnimation(paths, UITableViewRowAnimationFade);
                 });
  checkEmptyState();
}

// MARK: - Changes

void EDStudentRosterViewController::allowTouchEventsForTableView(bool allow) {
  tableView()->setUserInteractionEnabled(allow);
}

EDProgressViewPtr EDStudentRosterViewController::progressViewWithMessage(const QString &message) {
  tableView()->setScrollEnabled(false);
  rosterFooterView()->approveAllButton()->setEnabled(false);
  rosterFooterView()->blockAllButton()->setEnabled(false);
  const CGFloat footerTop = rosterFooterView()->frame().origin.y;
  const CGFloat height = footerTop <= tableView()->UIView::frame().size.height
                             ? footerTop
                             : view()->frame().size.height - rosterFooterView()->frame().size.height - 1;
  if (m_progressView) m_progressView->removeFromSuperview();
  m_progressView = EDProgressView::viewWithFrameProgressText(
      CGRectMake(0, 0, rosterFooterView()->frame().size.width, height), message);
  m_progressView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_progressView->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(m_progressView);
  return m_progressView;
}

LMRStudentPtr EDStudentRosterViewController::studentFromSelectedCell() const {
  const auto cell = m_selectedCell.lock();
  if (!cell || !m_tableView || !m_list) return nullptr;
  const auto path = m_tableView->indexPathForCell(cell);
  if (!path || path->row() < 0 || std::size_t(path->row()) >= m_list->size()) return nullptr;
  return (*m_list)[std::size_t(path->row())];
}

static LMRUpdateRosterPtr EDStudentRoster_update(const QList<LMRStudentPtr> &students, const QString &state) {
  auto roster = std::make_shared<LMRUpdateRoster>();
  QList<LMRUpdateStudentPtr> changes;
  for (const auto &student : students) {
    auto change = std::make_shared<LMRUpdateStudent>();
    change->setId(student->zelvarId());
    change->setState(state);
    changes << change;
  }
  roster->setChanges(changes);
  return roster;
}

void EDStudentRosterViewController::changeStudentEnrollmentState(const QString &state) {
  const auto student = studentFromSelectedCell();
  // The tapped row is gone: nothing is sent for anyone else.
  if (!student || m_changing) {
    if (const auto cell = m_selectedCell.lock()) tableView()->reloadData();
    return;
  }
  allowTouchEventsForTableView(false);
  m_changing = true;
  const QList<LMRStudentPtr> sent{student};
  const std::weak_ptr<EDStudentRosterViewController> weak = self();
  m_service->updateEnrollmentForRoster(
      EDStudentRoster_update(sent, state), [weak, sent](const QList<LMRStudentPtr> &answer, const NSErrorPtr &error) {
        dispatch_async(dispatch_get_main_queue(), [weak, sent, answer, error] {
          if (const auto me = weak.lock()) me->didChange({sent.front()->zelvarId()}, sent, answer, error, false);
        });
      });
}

void EDStudentRosterViewController::changeAll(const QString &state, const QString &message) {
  if (m_changing || !m_list || m_list->empty()) return;
  progressViewWithMessage(NSLocalizedString(message));
  m_changing = true;
  QList<LMRStudentPtr> sent(m_list->begin(), m_list->end());
  QStringList ids;
  for (const auto &student : sent) ids << student->zelvarId();
  const std::weak_ptr<EDStudentRosterViewController> weak = self();
  m_service->updateEnrollmentForRoster(
      EDStudentRoster_update(sent, state),
      [weak, ids, sent](const QList<LMRStudentPtr> &answer, const NSErrorPtr &error) {
        dispatch_async(dispatch_get_main_queue(), [weak, ids, sent, answer, error] {
          if (const auto me = weak.lock()) me->didChange(ids, sent, answer, error, true);
        });
      });
  checkEmptyState();
}

void EDStudentRosterViewController::didChange(const QStringList &ids, const QList<LMRStudentPtr> &sent,
                                              const QList<LMRStudentPtr> &answer, const NSErrorPtr &error, bool bulk) {
  m_changing = false;
  if (error) {
    // Nothing changed: the list is the teacher's again, with its rows as they were.
    if (m_progressView) {
      m_progressView->removeFromSuperview();
      m_progressView.reset();
    }
    tableView()->setScrollEnabled(true);
    rosterFooterView()->blockAllButton()->setEnabled(true);
    allowTouchEventsForTableView(true);
    tableView()->reloadData();
    checkEmptyState();
    if (!ED::isErrorPresentedToUser(error))
      std::make_shared<UIAlertView>(QString(),
                                    NSLocalizedString(QStringLiteral("Unable to submit request, please try again later.")),
                                    std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")))
          ->show();
    return;
  }
  // By identity: the list may have been replaced while the change was out.
  const QSet<QString> changed(ids.begin(), ids.end());
  std::vector<NSIndexPath> removed;
  for (std::size_t i = 0; i < m_list->size(); ++i)
    if (changed.contains((*m_list)[i]->zelvarId())) removed.push_back(NSIndexPath::indexPathForRow(NSInteger(i), 0));
  m_list->erase(std::remove_if(m_list->begin(), m_list->end(),
                               [&](const LMRStudentPtr &s) { return changed.contains(s->zelvarId()); }),
                m_list->end());
  // An answer without students: the ones sent stand for them.
  const QList<LMRStudentPtr> students = answer.isEmpty() ? sent : answer;
  if (bulk) {
    tableView()->reloadData();
    if (m_progressView) {
      m_progressView->removeFromSuperview();
      m_progressView.reset();
    }
  } else if (!removed.empty()) {
    tableView()->beginUpdates();
    tableView()->deleteRowsAtIndexPathsWithRowAnimation(removed, UITableViewRowAnimationFade);
    tableView()->endUpdates();
  } else {
    tableView()->reloadData();
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDStudentCountsDidChangeNotification,
                                                              NSNotificationObject::value(QVariant::fromValue(students)));
  if (bulk && m_headerView) m_headerView->setHidden(true);
  refreshVisibleCells();
  tableView()->setScrollEnabled(true);
  rosterFooterView()->blockAllButton()->setEnabled(true);
  allowTouchEventsForTableView(true);
}

void EDStudentRosterViewController::approveAllButtonTapped(const UIButtonPtr &) {
  changeAll(kEDStudentRosterEnrolled, QStringLiteral("Moving to Enrolled Students"));
}

void EDStudentRosterViewController::blockAllButtonTapped(const UIButtonPtr &) {
  changeAll(kEDStudentRosterBlocked, QStringLiteral("Moving to Blocked Students"));
}

void EDStudentRosterViewController::didTapApproveButton(const EDStudentRosterCellPtr &cell) {
  m_selectedCell = cell;
  changeStudentEnrollmentState(kEDStudentRosterEnrolled);
}

void EDStudentRosterViewController::didTapBlockButton(const EDStudentRosterCellPtr &cell) {
  m_selectedCell = cell;
  changeStudentEnrollmentState(kEDStudentRosterBlocked);
}

// MARK: - The profile

void EDStudentRosterViewController::didTapInfoButton(const EDStudentRosterCellPtr &cell) {
  m_selectedCell = cell;
  const auto student = studentFromSelectedCell();
  if (!student) return;
  const auto &profile = profileView();
  profile->setName(EDUtil::localizedDisplayNameWithFirstName(student->firstName(), student->lastName(), QString()));
  profile->setEmail(student->emailAddress());
  profile->setProfileImage(UIImage::imageNamed(QStringLiteral("placeholder_profile")));
  const std::weak_ptr<EDRosterProfileView> weakProfile = profile;
  const QString email = student->emailAddress();
  if (!student->avatarUrl().isEmpty())
    LMRImageUtils::imageForURL(student->avatarUrl(), [weakProfile, email](const UIImagePtr &image) {
      dispatch_async(dispatch_get_main_queue(), [weakProfile, email, image] {
        const auto target = weakProfile.lock();
        // Only while it still shows that student.
        if (!target || target->email() != email) return;
        target->setProfileImage(image ? image
                                      : LMRImageUtils::scaleWithDeviceScale(
                                            UIImage::imageNamed(QStringLiteral("placeholder_profile")),
                                            CGSizeMake(90, 90)));
        target->setNeedsLayout();
      });
    });
  auto content = std::make_shared<UIViewController>();
  content->view()->addSubview(profile);
  CGSize size = CGSizeMake(320, 168);
  if (m_type == EDStudentRosterTypeEnrolled || m_type == EDStudentRosterTypeBlocked) {
    profile->setActionButtonTitle(NSLocalizedString(
        m_type == EDStudentRosterTypeEnrolled ? QStringLiteral("Remove and Block") : QStringLiteral("Unblock")));
    size = CGSizeMake(320, 215);
  }
  content->setPreferredContentSize(size);
  m_popover = std::make_shared<UIPopoverController>(content);
  m_popover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  m_popover->setPopoverContentSize(size);
  m_popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(cell->infoButton()->frame(), cell,
                                                                          UIPopoverArrowDirectionAny, true);
}

void EDStudentRosterViewController::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popoverController,
                                                                      CGRect *rect, UIViewPtr *view) {
  const auto cell = m_selectedCell.lock();
  if (popoverController != m_popover || !cell) return;
  *rect = cell->infoButton()->frame();
  *view = cell;
}

void EDStudentRosterViewController::actionButtonTapped() {
  if (m_popover) m_popover->dismissPopoverAnimated(false);
  const auto cell = m_selectedCell.lock();
  if (!cell) return;
  if (m_type == EDStudentRosterTypeEnrolled) {
    cell->progressViewWithMessage(EDStudentRosterCell::loadingMessageForType(EDStudentRosterCell::MovingToBlocked));
    changeStudentEnrollmentState(kEDStudentRosterBlocked);
  } else if (m_type == EDStudentRosterTypeBlocked) {
    cell->progressViewWithMessage(EDStudentRosterCell::loadingMessageForType(EDStudentRosterCell::RemovingFromBlocked));
    changeStudentEnrollmentState(kEDStudentRosterWithdrawn);
  }
}

void EDStudentRosterViewController::emailTapped(const QString &email) {
  if (m_popover) m_popover->dismissPopoverAnimated(false);
  if (!MFMailComposeViewController::canSendMail()) {
    std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Email_No_AccountTitle")),
                                  NSLocalizedString(QStringLiteral("Email_No_AccountMesssage")),
                                  std::weak_ptr<UIAlertViewDelegate>(),
                                  NSLocalizedString(QStringLiteral("Email_No_AccountOKButton")))
        ->show();
    return;
  }
  auto composer = std::make_shared<MFMailComposeViewController>();
  composer->setMailComposeDelegate(std::static_pointer_cast<MFMailComposeViewControllerDelegate>(self()));
  composer->setToRecipients({email});
  const auto session = LMRQXSession::sharedInstance();
  const auto lite = session ? session->teacherSessionData()->currentLiteCourse() : nullptr;
  composer->setSubject(lite ? lite->longName() : QString());
  presentViewControllerAnimatedCompletion(composer, true);
}

void EDStudentRosterViewController::didFinishWithResult(MFMailComposeViewController *, MFMailComposeResult,
                                                        const NSErrorPtr &) {
  dismissViewControllerAnimatedCompletion(true);
}

#include "Controllers/Teacher/EDCourseNameAndTypeChooserViewController.h"

#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"
#include "Controllers/Teacher/EDChooseInstructorViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRAlert.h"
#include "Teacher/LMRAlertData.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString kEDNameAndTypeDone = QStringLiteral("doneTapped:");
const QString kEDNameAndTypeNext = QStringLiteral("nextTapped:");
const QString kEDNameAndTypeCancel = QStringLiteral("cancelTapped:");

QString EDNameAndType_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }
} // namespace

// MARK: - Name row and roster note

std::shared_ptr<EDCourseNameAndTypeChooserView>
EDCourseNameAndTypeChooserView::make(const CGRect &frame, const std::shared_ptr<LMRLiteCourse> &course) {
  auto view = std::make_shared<EDCourseNameAndTypeChooserView>(frame);
  view->addSubview(view->courseNameTextField());
  view->addSubview(view->courseRosterInfoLabel());
  if (course) view->m_courseNameTextField->rightTextField()->setText(course->longName());
  return view;
}

const EDCellTextFieldPtr &EDCourseNameAndTypeChooserView::courseNameTextField() {
  if (!m_courseNameTextField) {
    m_courseNameTextField = EDTeacherFormSheetConstants::newTextFieldWithTitle(
        EDNameAndType_text("Course Name"), EDNameAndType_text("Enter Course Name"), m_textFieldDelegate.lock());
    m_courseNameTextField->setTopBorderHidden(true);
    m_courseNameTextField->setBottomBorderHidden(true);
    m_courseNameTextField->layer()->setCornerRadius(6);
  }
  return m_courseNameTextField;
}

const UILabelPtr &EDCourseNameAndTypeChooserView::courseRosterInfoLabel() {
  if (!m_courseRosterInfoLabel) {
    m_courseRosterInfoLabel = std::make_shared<UILabel>();
    m_courseRosterInfoLabel->setNumberOfLines(4);
    m_courseRosterInfoLabel->setAttributedText(
        EDTeacherFormSheetConstants::explanationAttributedStringForString(EDNameAndType_text("COPY_ROSTER_INFO")));
  }
  return m_courseRosterInfoLabel;
}

void EDCourseNameAndTypeChooserView::setTextFieldDelegate(const std::weak_ptr<UITextFieldDelegate> &delegate) {
  m_textFieldDelegate = delegate;
  courseNameTextField()->rightTextField()->setDelegate(delegate.lock());
}

CGSize EDCourseNameAndTypeChooserView::sizeThatFits(const CGSize &size) const {
  const CGFloat width = bounds().size.width;
  const CGFloat note =
      m_courseRosterInfoLabel ? m_courseRosterInfoLabel->sizeThatFits(CGSizeMake(size.width - 88, CGFLOAT_MAX)).height : 0;
  return CGSizeMake(width, 32 + 44 + note + 8);
}

void EDCourseNameAndTypeChooserView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  m_courseNameTextField->setFrame(CGRectMake(32, 32, width - 64, 44));
  const CGFloat noteHeight = m_courseRosterInfoLabel->sizeThatFits(CGSizeMake(width - 88, CGFLOAT_MAX)).height;
  m_courseRosterInfoLabel->setFrame(
      CGRectMake(44, CGRectGetMaxY(m_courseNameTextField->frame()) + 8, width - 88, noteHeight));
}

// MARK: - Form

UIViewControllerPtr EDCourseNameAndTypeChooserViewController::makeWithLiteCourse(const std::shared_ptr<LMRLiteCourse> &course,
                                                                                 DismissHandler dismissed) {
  auto form = std::make_shared<EDCourseNameAndTypeChooserViewController>(course);
  if (dismissed) form->setModalDismissHandler([dismissed](unsigned reason) { dismissed(reason); });
  return form;
}

UIViewControllerPtr EDCourseNameAndTypeChooserViewController::makeWithAlert(const std::shared_ptr<LMRAlert> &alert) {
  return std::make_shared<EDCourseNameAndTypeChooserViewController>(alert);
}

EDCourseNameAndTypeChooserViewController::EDCourseNameAndTypeChooserViewController(std::shared_ptr<LMRLiteCourse> course)
    : m_liteCourse(std::move(course)) {}

EDCourseNameAndTypeChooserViewController::EDCourseNameAndTypeChooserViewController(const std::shared_ptr<LMRAlert> &alert)
    : m_alert(alert), m_isCreateCopy(false) {
  const auto data = alert ? alert->data() : nullptr;
  m_liteCourse = data ? data->course() : nullptr;
}

QString EDCourseNameAndTypeChooserViewController::title() const {
  return m_isCreateCopy ? EDNameAndType_text("Duplicate Course") : EDNameAndType_text("Name and Course Type");
}

const LMRCourseDuplicateRequestPtr &EDCourseNameAndTypeChooserViewController::duplicateRequest() {
  if (!m_duplicateRequest) m_duplicateRequest = std::make_shared<LMRCourseDuplicateRequest>();
  return m_duplicateRequest;
}

const EDProgressViewPtr &EDCourseNameAndTypeChooserViewController::duplicatingFeedbackView() {
  if (!m_duplicatingFeedbackView) {
    const auto navigation = navigationController();
    const CGFloat height = navigation ? navigation->navigationBar()->bounds().size.height : 44;
    m_duplicatingFeedbackView = EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, 240, height),
                                                                          EDNameAndType_text("Duplicating..."));
  }
  return m_duplicatingFeedbackView;
}

void EDCourseNameAndTypeChooserViewController::viewDidLoad() {
  EDBlockBasedModalViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());

  const CGSize size = view()->bounds().size;
  m_acceptCourseView = EDCourseNameAndTypeChooserView::make(CGRectMake(0, 0, size.width, size.height), m_liteCourse);
  m_acceptCourseView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  CGRect frame = m_acceptCourseView->frame();
  frame.size = m_acceptCourseView->sizeThatFits(size);
  m_acceptCourseView->setFrame(frame);
  m_acceptCourseView->setTextFieldDelegate(std::static_pointer_cast<EDCourseNameAndTypeChooserViewController>(shared_from_this()));
  if (m_isCreateCopy && m_liteCourse)
    m_acceptCourseView->courseNameTextField()->rightTextField()->setText(
        EDNameAndType_text("%@ copy").replace(QStringLiteral("%@"), m_liteCourse->longName()));

  m_courseTypePickerVC = std::make_shared<EDCourseTypePickerViewController>();
  addChildViewController(m_courseTypePickerVC);
  const CGFloat top = CGRectGetMaxY(m_acceptCourseView->frame());
  m_courseTypePickerVC->view()->setFrame(CGRectMake(0, top, size.width, size.height - top));
  m_courseTypePickerVC->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                                    UIViewAutoresizingFlexibleBottomMargin);
  view()->addSubview(m_courseTypePickerVC->view());
  m_courseTypePickerVC->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  view()->addSubview(m_acceptCourseView);
  setupInitialValuesForPickers();
}

void EDCourseNameAndTypeChooserViewController::setupInitialValuesForPickers() {
  if (!m_liteCourse) return;
  if (m_liteCourse->inSession().toBool()) {
    m_courseTypePickerVC->setStartDate(m_liteCourse->suggestedStartDateForCourseCopy());
    m_courseTypePickerVC->setEndDate(m_liteCourse->suggestedEndDateForCourseCopy());
    m_courseTypePickerVC->selectInSession();
  } else {
    m_courseTypePickerVC->setDuration(m_liteCourse->duration().toInt());
    m_courseTypePickerVC->selectSelfPaced();
  }
}

void EDCourseNameAndTypeChooserViewController::viewWillAppear(bool animated) {
  EDBlockBasedModalViewController::viewWillAppear(animated);
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(shared_from_this());
  if (!m_cancelItem) m_cancelItem = theme->toolbarButtonItemWithTitle(EDNameAndType_text("Cancel"), me, kEDNameAndTypeCancel);
  if (!m_rightItem)
    m_rightItem = m_isCreateCopy ? theme->nextButtonItemWithTitle(EDNameAndType_text("Done"), me, kEDNameAndTypeDone)
                                 : theme->nextButtonItemWithTitle(EDNameAndType_text("Next"), me, kEDNameAndTypeNext);
  navigationItem()->setLeftBarButtonItem(m_cancelItem);
  if (!m_duplicating) navigationItem()->setTitle(title());
  navigationItem()->setRightBarButtonItem(m_rightItem);
}

bool EDCourseNameAndTypeChooserViewController::shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &textField,
                                                                                            NSRange range,
                                                                                            const QString &string) {
  const qsizetype after = textField->text().size() - qsizetype(range.length) + string.size();
  if (m_rightItem) m_rightItem->setEnabled(after != 0);
  return true;
}

// Both modes write the chosen type the same way; neither chosen writes nothing.
namespace {
template <class Target, class InSessionValue>
void EDNameAndType_writeType(EDCourseTypePickerViewController &picker, Target &target, InSessionValue yes,
                             InSessionValue no) {
  if (picker.isInSession()) {
    target.setStartDate(picker.startDate());
    target.setEndDate(picker.endDate());
    target.setDuration(QVariant());
    target.setInSession(yes);
  } else if (picker.isSelfPaced()) {
    target.setEndDate(std::nullopt);
    target.setStartDate(std::nullopt);
    target.setDuration(picker.duration());
    target.setInSession(no);
  }
}
} // namespace

void EDCourseNameAndTypeChooserViewController::doneTapped() {
  if (m_duplicating || !m_liteCourse) return;
  const auto &request = duplicateRequest();
  EDNameAndType_writeType(*m_courseTypePickerVC, *request, true, false);
  request->setLongName(m_acceptCourseView->courseNameTextField()->rightTextField()->text());
  request->setOriginalCourseId(m_liteCourse->id());
  startDuplicatingAnimation();
  const std::weak_ptr<EDCourseNameAndTypeChooserViewController> weak =
      std::static_pointer_cast<EDCourseNameAndTypeChooserViewController>(shared_from_this());
  LMRCourseService().duplicateCourse(request, [weak](const auto &, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, error] {
      const auto me = weak.lock();
      if (!me) return;
      me->stopDuplicatingAnimation();
      if (error) return me->duplicateFailed(error);
      me->dismissViewControllerAnimatedDismissReasonCompletion(true, kDismissReasonFinished);
    });
  });
}

// A refused copy keeps the form open with its input, so the teacher may try again or cancel.
void EDCourseNameAndTypeChooserViewController::duplicateFailed(const NSErrorPtr &error) {
  if (EDAddCourseStep2ViewController::isCourseQuotaExceeded(error)) {
    m_failureAlert = std::make_shared<UIAlertView>(
        EDNameAndType_text("Course limit reached."),
        EDNameAndType_text("You cannot duplicate this course because you have reached your %@ course limit.")
            .replace(QStringLiteral("%@"), QVLocalizedStringFromNumber(EDTeacherDashboardViewController::kCourseLimit)),
        std::weak_ptr<UIAlertViewDelegate>(), EDNameAndType_text("OK"));
  } else if (ED::isErrorPresentedToUser(error)) {
    return;
  } else {
    m_failureAlert = std::make_shared<UIAlertView>(EDNameAndType_text("Course Not Duplicated"),
                                                   EDNameAndType_text("The course could not be duplicated. Try again later."),
                                                   std::weak_ptr<UIAlertViewDelegate>(), EDNameAndType_text("OK"));
  }
  m_failureAlert->show();
}

void EDCourseNameAndTypeChooserViewController::nextTapped() {
  if (!m_liteCourse) return;
  EDNameAndType_writeType(*m_courseTypePickerVC, *m_liteCourse, QVariant(true), QVariant(false));
  m_liteCourse->setLongName(m_acceptCourseView->courseNameTextField()->rightTextField()->text());
  const auto navigation = navigationController();
  const auto instructor = EDChooseInstructorViewController::makeWithAlert(m_alert);
  if (navigation && instructor) navigation->pushViewControllerAnimated(instructor, true);
}

void EDCourseNameAndTypeChooserViewController::cancelTapped() {
  dismissViewControllerAnimatedDismissReasonCompletion(true, kDismissReasonCancelled);
}

void EDCourseNameAndTypeChooserViewController::setFormEnabled(bool enabled) {
  if (m_rightItem) m_rightItem->setEnabled(enabled);
  if (m_cancelItem) m_cancelItem->setEnabled(enabled);
  m_acceptCourseView->courseNameTextField()->rightTextField()->setEnabled(enabled);
  m_courseTypePickerVC->setIsFormEntryEnabled(enabled);
}

void EDCourseNameAndTypeChooserViewController::startDuplicatingAnimation() {
  m_duplicating = true;
  navigationItem()->setTitleView(duplicatingFeedbackView());
  setFormEnabled(false);
}

void EDCourseNameAndTypeChooserViewController::stopDuplicatingAnimation() {
  m_duplicating = false;
  if (m_duplicatingFeedbackView) m_duplicatingFeedbackView->removeFromSuperview();
  navigationItem()->setTitleView(nullptr);
  navigationItem()->setTitle(title());
  setFormEnabled(true);
}

bool EDCourseNameAndTypeChooserViewController::performActionWithSenderForEvent(const QString &action,
                                                                              const UIActionTargetPtr &sender,
                                                                              const std::shared_ptr<UIEvent> &event) {
  if (action == kEDNameAndTypeDone)
    doneTapped();
  else if (action == kEDNameAndTypeNext)
    nextTapped();
  else if (action == kEDNameAndTypeCancel)
    cancelTapped();
  else
    return EDBlockBasedModalViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

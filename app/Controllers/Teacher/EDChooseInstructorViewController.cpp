#include "Controllers/Teacher/EDChooseInstructorViewController.h"

#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Controls/EDBackBarButtonItem.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRAlert.h"
#include "Teacher/LMRAlertData.h"
#include "Teacher/LMRAlertOfferedBy.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherService.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include <cmath>

namespace {
const QString kEDChooseInstructorCancel = QStringLiteral("cancelTapped:");
const QString kEDChooseInstructorBack = QStringLiteral("backTapped:");
const QString kEDChooseInstructorDone = QStringLiteral("doneTapped:");

QString EDChooseInstructor_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

std::shared_ptr<LMRTeacher> EDChooseInstructor_signedInTeacher() {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  return data ? data->teacher() : nullptr;
}

QString EDChooseInstructor_institutionName(const std::shared_ptr<LMRInstitution> &institution) {
  return institution ? institution->name() : QString();
}

UIImagePtr EDChooseInstructor_placeholder() { return UIImage::imageNamed(QStringLiteral("placeholder_profile_sq")); }
} // namespace

// MARK: - Row

EDTeacherSelectorButton::EDTeacherSelectorButton(const CGRect &frame, const QString &teacherName,
                                                 const QString &institutionName)
    : UIControl(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, kHeight)), m_teacherName(teacherName),
      m_institutionName(institutionName) {}

EDTeacherSelectorButtonPtr EDTeacherSelectorButton::make(const CGRect &frame, const QString &teacherName,
                                                         const UIImagePtr &teacherImage, const QString &institutionName) {
  auto row = std::make_shared<EDTeacherSelectorButton>(frame, teacherName, institutionName);
  row->setUp(teacherImage);
  return row;
}

void EDTeacherSelectorButton::setUp(const UIImagePtr &teacherImage) {
  setBackgroundColor(UIColor::whiteColor());
  m_borderColor = EDThemeNotebook::sharedTheme()->teacherDividerLineColor();
  m_topBorder = std::make_shared<UIView>();
  m_bottomBorder = std::make_shared<UIView>();
  for (const auto &border : {m_topBorder, m_bottomBorder}) {
    border->setBackgroundColor(m_borderColor);
    addSubview(border);
  }
  setTeacherImageViewWithImage(teacherImage);
  auto check = UIImage::imageNamed(QStringLiteral("blue_checkmark"));
  m_checkMark = std::make_shared<UIImageView>(check ? check->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate)
                                                    : nullptr);
  addSubview(m_checkMark);
  m_teacherNameLabel = std::make_shared<UILabel>();
  m_teacherNameLabel->setFont(UIFont::boldSystemFontOfSize(15));
  m_teacherNameLabel->setText(m_teacherName);
  m_institutionNameLabel = std::make_shared<UILabel>();
  m_institutionNameLabel->setFont(UIFont::systemFontOfSize(15));
  m_institutionNameLabel->setText(m_institutionName);
  addSubview(m_teacherNameLabel);
  addSubview(m_institutionNameLabel);
}

void EDTeacherSelectorButton::setIsChecked(bool checked) {
  m_checked = checked;
  setNeedsLayout();
}
void EDTeacherSelectorButton::setTopBorderHidden(bool hidden) {
  m_topBorderHidden = hidden;
  setNeedsLayout();
}
void EDTeacherSelectorButton::setBottomBorderHidden(bool hidden) {
  m_bottomBorderHidden = hidden;
  setNeedsLayout();
}
void EDTeacherSelectorButton::setBorderInsets(const UIEdgeInsets &insets) {
  m_borderInsets = insets;
  setNeedsLayout();
}

void EDTeacherSelectorButton::setTeacherImageViewWithImage(const UIImagePtr &image) {
  if (m_teacherImageView) {
    m_teacherImageView->setImage(image);
    return;
  }
  m_teacherImageView = std::make_shared<UIImageView>(image);
  m_teacherImageView->setContentMode(UIViewContentModeScaleAspectFit);
  m_teacherImageView->setClipsToBounds(true);
  m_teacherImageView->layer()->setCornerRadius(kAvatarSize / 2);
  addSubview(m_teacherImageView);
}

void EDTeacherSelectorButton::isTapped() { setIsChecked(!m_checked); }

void EDTeacherSelectorButton::layoutSubviews() {
  UIControl::layoutSubviews();
  const CGSize size = bounds().size;
  const CGFloat pixel = 1 / UIScreen::mainScreen()->scale();
  const CGFloat lineWidth = size.width - m_borderInsets.left - m_borderInsets.right;
  m_topBorder->setFrame(CGRectMake(m_borderInsets.left, m_borderInsets.top, lineWidth, pixel));
  m_topBorder->setHidden(m_topBorderHidden);
  m_bottomBorder->setFrame(CGRectMake(m_borderInsets.left, size.height - pixel - m_borderInsets.bottom, lineWidth, pixel));
  m_bottomBorder->setHidden(m_bottomBorderHidden);
  m_teacherImageView->setFrame(CGRectMake(19, std::round((size.height - kAvatarSize) / 2), kAvatarSize, kAvatarSize));
  const auto checkImage = m_checkMark->image();
  const CGSize check = checkImage ? checkImage->size() : CGSizeZero;
  m_checkMark->setFrame(
      CGRectMake(std::round(size.width - 10 - check.width), std::round((size.height - check.height) / 2), check.width,
                 check.height));
  m_checkMark->setHidden(!m_checked);
  const CGFloat x = CGRectGetMaxX(m_teacherImageView->frame()) + 14;
  const CGFloat width = size.width - x - check.width - 10;
  const CGFloat nameHeight = m_teacherNameLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height;
  m_teacherNameLabel->setFrame(CGRectMake(x, 14, width, nameHeight));
  const CGFloat institutionHeight = m_institutionNameLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height;
  m_institutionNameLabel->setFrame(CGRectMake(x, CGRectGetMaxY(m_teacherNameLabel->frame()), width, institutionHeight));
}

// MARK: - Content

EDChooseInstructorView::EDChooseInstructorView(const CGRect &frame, const std::shared_ptr<LMRLiteCourse> &course,
                                               const std::shared_ptr<LMRAlertOfferedBy> &offeredBy,
                                               const std::weak_ptr<EDChooseInstructorViewDelegate> &delegate)
    : UIView(frame), m_delegate(delegate), m_course(course), m_offeredBy(offeredBy) {}

// Both rows at once, with the placeholder picture: a teacher without a picture address still has
// a row to choose. The pictures replace the placeholder as they arrive.
void EDChooseInstructorView::build() {
  setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  const auto me = std::static_pointer_cast<EDChooseInstructorView>(shared_from_this());
  const CGFloat width = bounds().size.width - 64;
  // One rounded block: the first row's top corners and the second's bottom ones.
  auto rows = std::make_shared<UIView>(CGRectMake(32, 32, width, 2 * EDTeacherSelectorButton::kHeight));
  rows->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  rows->layer()->setCornerRadius(6);
  rows->setClipsToBounds(true);
  addSubview(rows);

  m_firstTeacherButton = EDTeacherSelectorButton::make(
      CGRectMake(0, 0, width, 0), m_offeredBy ? m_offeredBy->userFriendlyFullName() : QString(),
      EDChooseInstructor_placeholder(),
      EDChooseInstructor_institutionName(m_offeredBy ? m_offeredBy->institution() : nullptr));
  m_firstTeacherButton->setTopBorderHidden(true);
  m_firstTeacherButton->setIsChecked(true);

  const auto teacher = EDChooseInstructor_signedInTeacher();
  m_secondTeacherButton = EDTeacherSelectorButton::make(
      CGRectMake(0, EDTeacherSelectorButton::kHeight, width, 0), teacher ? teacher->friendlyName() : QString(),
      EDChooseInstructor_placeholder(),
      EDChooseInstructor_institutionName(teacher ? teacher->primaryInstitution() : nullptr));
  m_secondTeacherButton->setTopBorderHidden(true);
  m_secondTeacherButton->setBottomBorderHidden(true);
  // The hairline between the rows is the first row's bottom border.
  for (const auto &row : {m_firstTeacherButton, m_secondTeacherButton}) {
    row->addTargetActionForControlEvents(row, QStringLiteral("isTapped"), &EDTeacherSelectorButton::isTapped,
                                         UIControlEventTouchUpInside);
    row->addTargetActionForControlEvents(me, QStringLiteral("didTapTeacher:"), &EDChooseInstructorView::didTapTeacher,
                                         UIControlEventTouchUpInside);
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    rows->addSubview(row);
  }

  m_descriptionLabel = std::make_shared<UILabel>(CGRectMake(44, CGRectGetMaxY(rows->frame()) + 7, width - 24, 300));
  m_descriptionLabel->setNumberOfLines(8);
  m_descriptionLabel->setAttributedText(EDTeacherFormSheetConstants::explanationAttributedStringForString(
      EDChooseInstructor_text("Select the instructor for %@. This information can be edited later in the course's Info section.")
          .replace(QStringLiteral("%@"), m_course ? m_course->longName() : QString())));
  const CGSize fit = m_descriptionLabel->sizeThatFits(CGSizeMake(width - 24, 300));
  m_descriptionLabel->setFrame(CGRectMake(44, CGRectGetMaxY(rows->frame()) + 7, width - 24, fit.height));
  addSubview(m_descriptionLabel);

  loadAvatar(m_offeredBy ? m_offeredBy->imageUrl() : QString(), m_firstTeacherButton);
  loadAvatar(teacher ? teacher->imageURL() : QString(), m_secondTeacherButton);
}

void EDChooseInstructorView::loadAvatar(const QString &url, const EDTeacherSelectorButtonPtr &row) {
  if (url.trimmed().isEmpty()) return;
  const std::weak_ptr<EDTeacherSelectorButton> weak = row;
  LMRImageUtils::imageForURL(url, CGSizeMake(EDTeacherSelectorButton::kAvatarSize, EDTeacherSelectorButton::kAvatarSize),
                             [weak](const UIImagePtr &image) {
                               if (!image) return;
                               dispatch_async(dispatch_get_main_queue(), [weak, image] {
                                 if (const auto row = weak.lock()) row->setTeacherImageViewWithImage(image);
                               });
                             });
}

void EDChooseInstructorView::didTapTeacher(const std::shared_ptr<EDTeacherSelectorButton> &sender) {
  const auto delegate = m_delegate.lock();
  if (sender && sender == m_firstTeacherButton) {
    m_firstTeacherButton->setIsChecked(true);
    m_secondTeacherButton->setIsChecked(false);
    if (delegate && m_offeredBy)
      delegate->teacherSelected(m_offeredBy->userFriendlyFullName(), m_offeredBy->firstName(), m_offeredBy->lastName(),
                                m_offeredBy->salutation(), EDChooseInstructor_institutionName(m_offeredBy->institution()),
                                true);
  } else if (sender && sender == m_secondTeacherButton) {
    m_firstTeacherButton->setIsChecked(false);
    m_secondTeacherButton->setIsChecked(true);
    const auto teacher = EDChooseInstructor_signedInTeacher();
    if (delegate && teacher)
      delegate->teacherSelected(teacher->friendlyName(), teacher->firstName(), teacher->lastName(),
                                teacher->salutation(), EDChooseInstructor_institutionName(teacher->primaryInstitution()),
                                false);
  }
}

// MARK: - Screen

void EDChooseInstructorViewController::loadView() {
  UIViewController::loadView();
  m_contentBuilt = false;
  setEdgesForExtendedLayout(UIRectEdgeNone);
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
}

void EDChooseInstructorViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(shared_from_this());
  navigationItem()->setTitle(EDChooseInstructor_text("Choose an Instructor"));
  const auto navigation = navigationController();
  if (!navigation || navigation->viewControllers().size() < 2)
    navigationItem()->setLeftBarButtonItem(
        theme->toolbarButtonItemWithTitle(EDChooseInstructor_text("Cancel"), me, kEDChooseInstructorCancel));
  else
    navigationItem()->setLeftBarButtonItem(
        std::make_shared<EDBackBarButtonItem>(EDChooseInstructor_text("Back"), me, kEDChooseInstructorBack));
  if (!m_doneItem) m_doneItem = theme->nextButtonItemWithTitle(EDChooseInstructor_text("Done"), me, kEDChooseInstructorDone);
  navigationItem()->setRightBarButtonItem(m_doneItem);
  if (m_contentBuilt) return;
  const auto data = m_alert ? m_alert->data() : nullptr;
  const auto offeredBy = data ? data->offeredBy() : nullptr;
  const CGSize size = view()->bounds().size;
  m_chooseInstructorView = std::make_shared<EDChooseInstructorView>(
      CGRectMake(0, 0, size.width, size.height), data ? data->course() : nullptr, offeredBy,
      std::static_pointer_cast<EDChooseInstructorViewController>(shared_from_this()));
  m_chooseInstructorView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_chooseInstructorView->build();
  view()->addSubview(m_chooseInstructorView);
  if (offeredBy)
    teacherSelected(offeredBy->userFriendlyFullName(), offeredBy->firstName(), offeredBy->lastName(),
                    offeredBy->salutation(), EDChooseInstructor_institutionName(offeredBy->institution()), true);
  m_contentBuilt = true;
}

void EDChooseInstructorViewController::teacherSelected(const QString &fullName, const QString &firstName,
                                                       const QString &lastName, const QString &salutation,
                                                       const QString &institutionName, bool isOriginalOwner) {
  m_isInstructorOriginalCourseInstructor = isOriginalOwner;
  const auto data = m_alert ? m_alert->data() : nullptr;
  const auto course = data ? data->course() : nullptr;
  if (!course) return;
  course->setOwnerFirstName(firstName);
  course->setOwnerLastName(lastName);
  course->setUserFullName(fullName);
  course->setOwnerFullName(fullName);
  course->setUserSalutaion(salutation);
  course->setOwnerSalutaion(salutation);
  course->setTeacherRole(QStringLiteral("OWNER"));
  course->setInstitutionName(institutionName);
}

void EDChooseInstructorViewController::cancelTapped() { dismissViewControllerAnimatedCompletion(true, [] {}); }

void EDChooseInstructorViewController::backTapped() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void EDChooseInstructorViewController::doneTapped() {
  // Held until the answer: the sheet is gone by then, and the failure alert is this screen's.
  const auto me = std::static_pointer_cast<EDChooseInstructorViewController>(shared_from_this());
  dismissViewControllerAnimatedCompletion(true, [me] {
    LMRTeacherService().acceptCourseCopy(
        me->m_alert, me->m_isInstructorOriginalCourseInstructor, [me](const auto &, const NSErrorPtr &error) {
          if (!error) return;
          dispatch_async(dispatch_get_main_queue(), [me, error] {
            if (EDAddCourseStep2ViewController::isCourseQuotaExceeded(error))
              me->m_failureAlert = std::make_shared<UIAlertView>(
                  EDChooseInstructor_text("Course limit reached."),
                  EDChooseInstructor_text("You cannot accept this course because you have reached your %@ course limit.")
                      .replace(QStringLiteral("%@"),
                               QVLocalizedStringFromNumber(EDTeacherDashboardViewController::kCourseLimit)),
                  std::weak_ptr<UIAlertViewDelegate>(), EDChooseInstructor_text("OK"));
            else
              me->m_failureAlert = std::make_shared<UIAlertView>(
                  QString(), EDChooseInstructor_text("Unable to submit request, please try again later."),
                  std::weak_ptr<UIAlertViewDelegate>(), EDChooseInstructor_text("Ok"));
            me->m_failureAlert->show();
          });
        });
  });
}

bool EDChooseInstructorViewController::performActionWithSenderForEvent(const QString &action,
                                                                      const UIActionTargetPtr &sender,
                                                                      const std::shared_ptr<UIEvent> &event) {
  if (action == kEDChooseInstructorCancel)
    cancelTapped();
  else if (action == kEDChooseInstructorBack)
    backTapped();
  else if (action == kEDChooseInstructorDone)
    doneTapped();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

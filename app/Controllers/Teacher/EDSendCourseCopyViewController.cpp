#include "Controllers/Teacher/EDSendCourseCopyViewController.h"

#include "Controllers/Teacher/EDTeacherSuccessViewController.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacherService.h"
#include "Teacher/LMRUpdateContributor.h"
#include "Teacher/NSString+LMR.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSError.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <QJsonObject>

namespace {
const QString kSend = QStringLiteral("sendTapped");
const QString EDSendCourseCopy_kCancel = QStringLiteral("cancelTapped");

QString EDSendCopy_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// One text for every way an address is refused.
QString EDSendCopy_invalidAddress() {
  return EDSendCopy_text("The email address you entered is not a valid Zelvar ID. Try a different address.");
}

// The localised format with its one "%@" filled by `value` as text.
QString EDSendCopy_filled(const char *key, const QString &value) {
  QString text = EDSendCopy_text(key);
  const qsizetype at = text.indexOf(QStringLiteral("%@"));
  if (at >= 0) text.replace(at, 2, value);
  return text;
}

QString EDSendCopy_maxContributors() {
  return EDSendCopy_filled("Contributor_Max_Reached_Error",
                           QVLocalizedStringFromNumber(EDSendCourseCopyViewController::kMaximumContributors));
}
} // namespace

// MARK: - View

std::shared_ptr<EDSendCourseCopyView>
EDSendCourseCopyView::make(const CGRect &frame, const std::shared_ptr<EDSendCourseCopyViewEmailFieldDelegate> &delegate,
                           const QString &sectionTitle, const QString &sectionDescription) {
  auto view = std::make_shared<EDSendCourseCopyView>(frame);
  view->m_textFieldDelegate = delegate;
  view->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  view->m_sendErrorLabel = std::make_shared<UILabel>(CGRectMake(42, 27, 0, 0));
  view->m_sendErrorLabel->setTextAlignment(NSTextAlignmentCenter);
  view->m_recipientInfoLabel = EDTeacherFormSheetConstants::inputSectionLabelWithTitle(sectionTitle);
  view->m_recipientDescriptionLabel = EDTeacherFormSheetConstants::inputSectionLabelWithTitle(sectionDescription);
  view->m_recipientDescriptionLabel->setNumberOfLines(5);
  view->addSubview(view->m_sendErrorLabel);
  view->addSubview(view->m_recipientInfoLabel);
  view->addSubview(view->recipientEmailField());
  view->addSubview(view->m_recipientDescriptionLabel);
  return view;
}

const EDCellTextFieldPtr &EDSendCourseCopyView::recipientEmailField() {
  if (!m_recipientEmailField) {
    m_recipientEmailField = EDTeacherFormSheetConstants::newTextFieldWithTitle(
        EDSendCopy_text("Zelvar ID"), QStringLiteral("name@example.edu"), nullptr);
    const auto field = m_recipientEmailField->rightTextField();
    field->setAutocorrectionType(UITextAutocorrectionTypeNo);
    field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    field->setKeyboardType(UIKeyboardTypeEmailAddress);
    m_recipientEmailField->setTopBorderHidden(true);
    m_recipientEmailField->setClipsToBounds(true);
    m_recipientEmailField->layer()->setCornerRadius(6);
    field->addTargetActionForControlEvents(std::static_pointer_cast<EDSendCourseCopyView>(shared_from_this()),
                                           QStringLiteral("textFieldDidChange:"),
                                           &EDSendCourseCopyView::textFieldDidChange, UIControlEventEditingChanged);
  }
  return m_recipientEmailField;
}

void EDSendCourseCopyView::presentErrorMessage(const QString &text) {
  m_sendErrorLabel->setTextColor(UIColor::redColor());
  m_sendErrorLabel->setFont(UIFont::systemFontOfSize(17));
  m_sendErrorLabel->setNumberOfLines(4);
  m_sendErrorLabel->setText(text);
  m_sendErrorLabel->sizeToFit();
  setNeedsLayout();
}

void EDSendCourseCopyView::textFieldDidChange(const std::shared_ptr<UITextField> &textField) {
  if (const auto delegate = m_textFieldDelegate.lock()) delegate->textFieldDidChange(textField);
}

void EDSendCourseCopyView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat w = bounds().size.width;
  CGFloat gap = 0;
  if (m_sendErrorLabel->frame().size.height > 0) {
    // A label measures its unwrapped text wider than it was offered: the room bounds it.
    const CGFloat width = std::min(m_sendErrorLabel->sizeThatFits(CGSizeMake(w - 82, CGFLOAT_MAX)).width, w - 82);
    const CGFloat height = m_sendErrorLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height;
    m_sendErrorLabel->setFrame(CGRectMake(std::round((w - width) / 2), 32, width, height));
    gap = 20;
  }
  CGRect caption = m_recipientInfoLabel->frame();
  caption.origin = CGPointMake(34, gap + CGRectGetMaxY(m_sendErrorLabel->frame()) + 5);
  m_recipientInfoLabel->setFrame(caption);
  m_recipientEmailField->setFrame(CGRectMake(32, CGRectGetMaxY(caption) + 5, w - 64, 44));
  const CGFloat width =
      std::min(m_recipientDescriptionLabel->sizeThatFits(CGSizeMake(w - 82, CGFLOAT_MAX)).width, w - 82);
  const CGFloat height = m_recipientDescriptionLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height;
  m_recipientDescriptionLabel->setFrame(CGRectMake(42, CGRectGetMaxY(m_recipientEmailField->frame()) + 5, width, height));
}

// MARK: - Form

QString EDSendCourseCopyViewController::title() const {
  switch (m_sendType) {
  case SendCopy: return EDSendCopy_text("Send a Copy");
  case SendTransfer: return EDSendCopy_text("Transfer Course");
  default: return EDSendCopy_text("Invite Contributor");
  }
}

QString EDSendCourseCopyViewController::recipient() const {
  return m_courseCopyView ? LMR::trim(m_courseCopyView->recipientEmailField()->rightTextField()->text()) : QString();
}

void EDSendCourseCopyViewController::loadView() {
  EDBlockBasedModalViewController::loadView();
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

void EDSendCourseCopyViewController::viewWillAppear(bool animated) {
  EDBlockBasedModalViewController::viewWillAppear(animated);
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(shared_from_this());
  navigationItem()->setTitle(title());
  if (!m_cancelItem) m_cancelItem = theme->toolbarButtonItemWithTitle(EDSendCopy_text("Cancel"), me, EDSendCourseCopy_kCancel);
  if (!m_sendItem) m_sendItem = theme->nextButtonItemWithTitle(EDSendCopy_text("Send"), me, kSend);
  navigationItem()->setLeftBarButtonItem(m_cancelItem);
  navigationItem()->setRightBarButtonItem(m_sendItem);
  if (!m_contentBuilt) {
    loadMyViewNowThatMyBoundsAreCorrect();
    m_contentBuilt = true;
  }
}

void EDSendCourseCopyViewController::loadMyViewNowThatMyBoundsAreCorrect() {
  const char *caption = m_sendType == SendTransfer ? "NEW OWNER INFO" : "RECIPIENT INFO";
  const char *description = m_sendType == SendCopy       ? "COURSE_COPY_RECIPIENT_INSTRUCTION"
                            : m_sendType == SendTransfer ? "TRANSFER_COURSE_INFO"
                                                         : "Enter the contributor’s Zelvar ID. To access your course, "
                                                           "the contributor must sign in and accept your invitation.";
  const CGSize size = view()->bounds().size;
  m_courseCopyView = EDSendCourseCopyView::make(
      CGRectMake(0, 0, size.width, size.height),
      std::static_pointer_cast<EDSendCourseCopyViewEmailFieldDelegate>(
          std::static_pointer_cast<EDSendCourseCopyViewController>(shared_from_this())),
      EDSendCopy_text(caption), EDSendCopy_text(description));
  m_courseCopyView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(m_courseCopyView);
  m_sendItem->setEnabled(false);
}

void EDSendCourseCopyViewController::textFieldDidChange(const std::shared_ptr<UITextField> &) { updateNextButton(); }

void EDSendCourseCopyViewController::updateNextButton() {
  if (m_sendItem) m_sendItem->setEnabled(!LMR::isEmptyString(recipient()));
}

bool EDSendCourseCopyViewController::performActionWithSenderForEvent(const QString &action,
                                                                    const UIActionTargetPtr &sender,
                                                                    const std::shared_ptr<UIEvent> &event) {
  if (action == kSend)
    sendTapped();
  else if (action == EDSendCourseCopy_kCancel)
    cancelTapped();
  else
    return EDBlockBasedModalViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

void EDSendCourseCopyViewController::cancelTapped() { dismissViewControllerAnimatedDismissReasonCompletion(true, 0); }

void EDSendCourseCopyViewController::setControlsEnabled(bool enabled) {
  if (m_sendItem) m_sendItem->setEnabled(enabled);
  if (m_cancelItem) m_cancelItem->setEnabled(enabled);
  if (m_courseCopyView) m_courseCopyView->recipientEmailField()->rightTextField()->setEnabled(enabled);
}

void EDSendCourseCopyViewController::startSendingAnimation() {
  const auto navigation = navigationController();
  const CGFloat height = navigation ? navigation->navigationBar()->bounds().size.height : 44;
  m_checkingZelvarIdView = EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, 240, height),
                                                                     EDSendCopy_text("Checking Zelvar ID..."));
  navigationItem()->setTitleView(m_checkingZelvarIdView);
  setControlsEnabled(false);
}

void EDSendCourseCopyViewController::stopSendingAnimation() {
  if (m_checkingZelvarIdView) m_checkingZelvarIdView->removeFromSuperview();
  m_checkingZelvarIdView.reset();
  navigationItem()->setTitleView(nullptr);
  if (m_sendType != SendInvitation) navigationItem()->setTitle(title());
}

void EDSendCourseCopyViewController::enableControls() {
  setControlsEnabled(true);
  stopSendingAnimation();
}

void EDSendCourseCopyViewController::presentErrorLine(const QString &text) {
  m_courseCopyView->presentErrorMessage(text);
  enableControls();
}

void EDSendCourseCopyViewController::sendTapped() {
  const QString to = recipient();
  if (LMR::isEmptyString(to)) return;
  startSendingAnimation();
  const std::weak_ptr<EDSendCourseCopyViewController> weak =
      std::static_pointer_cast<EDSendCourseCopyViewController>(shared_from_this());
  const auto onMain = [weak](auto work) {
    dispatch_async(dispatch_get_main_queue(), [weak, work] {
      if (const auto me = weak.lock()) work(me);
    });
  };
  if (m_sendType == SendCopy) {
    LMRTeacherService().sendCourseCopy(m_liteCourse, to, [onMain](const NSErrorPtr &error) {
      onMain([error](const auto &me) {
        if (error)
          me->presentErrorLine(EDSendCopy_invalidAddress());
        else
          me->presentSuccess();
      });
    });
  } else if (m_sendType == SendTransfer) {
    LMRTeacherService().checkTeacherAffiliation(m_liteCourse, to, [onMain](NSInteger result) {
      onMain([result](const auto &me) { me->handlePossibleTeacherAffiliationProblem(result); });
    });
  } else {
    auto contributor = std::make_shared<LMRUpdateContributor>();
    contributor->setEmail(to);
    LMRCourseService().addContributor(contributor, [onMain](const auto &added, const NSErrorPtr &error) {
      onMain([added, error](const auto &me) {
        if (!error) {
          if (me->m_contributorBlock) me->m_contributorBlock(added);
          me->presentSuccess();
        } else if (ED::isErrorPresentedToUser(error)) {
          me->enableControls();
        } else {
          me->handlePossibleContributorErrors(error);
        }
      });
    });
  }
}

void EDSendCourseCopyViewController::handlePossibleTeacherAffiliationProblem(NSInteger result) {
  const QString to = recipient();
  switch (result) {
  case LMRTeacherService::AffiliationNotAnAccount: presentErrorLine(EDSendCopy_invalidAddress()); return;
  case LMRTeacherService::AffiliationLacking:
    presentErrorLine(EDSendCopy_filled("This course cannot be transferred to the Zelvar ID you entered. The recipient "
                                       "must be affiliated with %@.",
                                       m_liteCourse ? m_liteCourse->institutionName() : QString()));
    return;
  case LMRTeacherService::AffiliationDifferentStorefront:
    presentErrorLine(EDSendCopy_text("This course cannot be transferred to the Zelvar ID you entered. The recipient "
                                     "must be in the same store."));
    return;
  case LMRTeacherService::AffiliationAffiliated: {
    // Still locked until the transfer's answer arrives.
    const std::weak_ptr<EDSendCourseCopyViewController> weak =
        std::static_pointer_cast<EDSendCourseCopyViewController>(shared_from_this());
    LMRTeacherService().sendCourseTransfer(m_liteCourse, to, [weak](NSUInteger transfer) {
      dispatch_async(dispatch_get_main_queue(), [weak, transfer] {
        if (const auto me = weak.lock()) me->handleTransferResult(transfer);
      });
    });
    return;
  }
  // A failed check says so, rather than unlocking the form without a word.
  default: genericError(); return;
  }
}

void EDSendCourseCopyViewController::handleTransferResult(NSUInteger result) {
  const QString to = recipient();
  switch (result) {
  case LMRTeacherService::TransferSucceeded: presentSuccess(); return;
  case LMRTeacherService::TransferAlreadyOffered:
    presentErrorLine(EDSendCopy_text("A transfer of this course has already been initiated. You must cancel the pending "
                                     "transfer to transfer to someone else."));
    return;
  case LMRTeacherService::TransferPendingContributorRequest:
    presentErrorLine(EDSendCopy_filled("%@ is already a contributor. Try a different Zelvar ID.", to));
    return;
  case LMRTeacherService::TransferQuotaExceeded: presentErrorLine(EDSendCopy_maxContributors()); return;
  case LMRTeacherService::TransferMultipleOffers: transferToRecipientAlreadyInProgress(); return;
  case LMRTeacherService::TransferToOwner: presentErrorLine(EDSendCopy_text("You cannot transfer a course to yourself.")); return;
  default: genericError(); return;
  }
}

void EDSendCourseCopyViewController::genericError() {
  m_alert = std::make_shared<UIAlertView>(EDSendCopy_text("Lumora"), EDSendCopy_text("Course transfer failed."),
                                          std::weak_ptr<UIAlertViewDelegate>(), EDSendCopy_text("OK"));
  m_alert->show();
  enableControls();
}

void EDSendCourseCopyViewController::transferToRecipientAlreadyInProgress() {
  m_alert = std::make_shared<UIAlertView>(
      EDSendCopy_filled("A transfer of this course to %@ has already been initiated.", recipient()),
      EDSendCopy_text("You must cancel the pending transfer if you'd like to transfer to someone else"),
      std::static_pointer_cast<UIAlertViewDelegate>(std::static_pointer_cast<EDSendCourseCopyViewController>(shared_from_this())),
      EDSendCopy_text("Cancel Transfer"), QStringList{EDSendCopy_text("OK")});
  m_alert->show();
  enableControls();
}

void EDSendCourseCopyViewController::didDismissWithButtonIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  // "Cancel Transfer" closes the form, sending nothing.
  if (alertView == m_alert && buttonIndex == alertView->cancelButtonIndex()) cancelTapped();
}

void EDSendCourseCopyViewController::handlePossibleContributorErrors(const NSErrorPtr &error) {
  const QString reason = error ? error->localizedFailureReason() : QString();
  const QJsonObject json = QJsonDocument::fromJson(reason.toUtf8()).object();
  const QString lower = reason.toLower();
  QString line;
  if (lower == QLatin1String("not an zelvar id"))
    line = EDSendCopy_filled("%@ is not a valid Zelvar ID.", recipient());
  else if (lower == QLatin1String("course tranfer offer exists"))
    line = EDSendCopy_text("Transfer_In_Progress_Error");
  else if (lower == QLatin1String("quota exceeded"))
    line = EDSendCopy_maxContributors();
  else if (json.contains(QStringLiteral("accountPrimaryEmail")))
    line = EDSendCopy_text("This person is already a contributor.");
  else
    line = EDSendCopy_invalidAddress();
  presentErrorLine(line);
}

void EDSendCourseCopyViewController::presentSuccess() {
  std::shared_ptr<NSAttributedString> explanation;
  QString message;
  if (m_sendType == SendCopy) {
    message = EDSendCopy_text("Copy sent");
  } else if (m_sendType == SendTransfer) {
    message = EDSendCopy_text("Transfer invitation sent");
    const QString pending = EDSendCopy_text("Transfer pending");
    const QString text =
        EDSendCopy_filled("%@ - The transfer will be completed when the recipient accepts.", pending);
    auto attributed = EDTeacherFormSheetConstants::explanationAttributedStringForString(text)->mutableCopy();
    auto centred = std::make_shared<NSMutableParagraphStyle>();
    centred->setLineSpacing(4);
    centred->setAlignment(NSTextAlignmentCenter);
    attributed->addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(centred)),
                             NSMakeRange(0, NSUInteger(text.size())));
    const qsizetype at = text.indexOf(pending);
    if (at >= 0)
      attributed->addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(14)),
                               NSMakeRange(NSUInteger(at), NSUInteger(pending.size())));
    explanation = attributed;
  } else {
    message = EDSendCopy_text("Invitation sent");
  }
  auto success = std::make_shared<EDTeacherSuccessViewController>(message, explanation);
  success->setModalDismissHandler(modalDismissHandler());
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(success, true);
}

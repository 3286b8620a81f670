#include "Controllers/Teacher/EDColdStartTermsViewController.h"

#include "Network/LMRQXSession.h"
#include "Shell/Controls/EDBackBarButtonItem.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"

#include <cmath>

namespace {
const QString kEDTermsAgree = QStringLiteral("agreeTapped:");
const QString kEDTermsEmail = QStringLiteral("emailButtonTapped:");
const QString kEDTermsCancel = QStringLiteral("cancelButtonTapped:");
const QString kEDTermsBack = QStringLiteral("backButtonTapped:");

QString EDTerms_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

CGFloat EDTerms_height(const UILabelPtr &label, CGFloat width) {
  return std::ceil(label->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height);
}
} // namespace

EDColdStartTermsViewController::EDColdStartTermsViewController(const std::shared_ptr<LMRTeacher> &teacher,
                                                               NSUInteger nextStep, Completion completion)
    : EDColdStartCommonViewController(nextStep, std::move(completion)) {
  setTeacher(teacher);
  setNewTeacher(true);
}

void EDColdStartTermsViewController::loadView() {
  navigationItem()->setTitle(EDTerms_text("Terms and Conditions"));
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(shared_from_this());
  navigationItem()->setRightBarButtonItem(theme->nextButtonItemWithTitle(EDTerms_text("Agree"), me, kEDTermsAgree));
  const auto navigation = navigationController();
  if (!navigation || navigation->viewControllers().size() < 2)
    navigationItem()->setLeftBarButtonItem(theme->toolbarButtonItemWithTitle(EDTerms_text("Cancel"), me, kEDTermsCancel));
  else
    navigationItem()->setLeftBarButtonItem(std::make_shared<EDBackBarButtonItem>(EDTerms_text("Back"), me, kEDTermsBack));

  auto scroll = std::make_shared<UIScrollView>(CGRectZero);
  scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scroll->setBackgroundColor(theme->teacherFormBackgroundColor());
  m_titleLabel = std::make_shared<UILabel>(CGRectZero);
  m_titleLabel->setNumberOfLines(0);
  m_titleLabel->setFont(UIFont::systemFontOfSize(16));
  m_titleLabel->setText(EDTerms_text("To_Create_Agree_To_Terms"));
  m_titleLabel->setHidden(true);
  m_emailButton = UIButton::buttonWithType(UIButtonTypeRoundedRect);
  m_emailButton->setBackgroundColor(UIColor::whiteColor());
  m_emailButton->setTitleForState(EDTerms_text("Send by Email"), UIControlStateNormal);
  m_emailButton->titleLabel()->setFont(UIFont::systemFontOfSize(21));
  m_emailButton->layer()->setCornerRadius(6);
  m_emailButton->setClipsToBounds(true);
  m_emailButton->setHidden(true);
  m_emailButton->addTargetActionForControlEvents(me, kEDTermsEmail, UIControlEventTouchUpInside);
  m_tosLabel = std::make_shared<UILabel>(CGRectZero);
  m_tosLabel->setNumberOfLines(0);
  for (const UIViewPtr &part : {UIViewPtr(m_titleLabel), UIViewPtr(m_emailButton), UIViewPtr(m_tosLabel)})
    scroll->addSubview(part);
  setView(scroll);
}

void EDColdStartTermsViewController::viewDidLoad() {
  EDColdStartCommonViewController::viewDidLoad();
  if (!teacher()) {
    // Opened alone: the session's teacher agrees, as an update.
    const auto session = LMRQXSession::sharedInstance();
    const auto current = session ? session->teacher() : nullptr;
    setTeacher(current ? std::static_pointer_cast<LMRTeacher>(current->copyObject()) : nullptr);
    setNewTeacher(false);
  }
  const std::weak_ptr<EDColdStartTermsViewController> weak =
      std::static_pointer_cast<EDColdStartTermsViewController>(shared_from_this());
  LMRTeacherService().getTerms([weak](const QString &text, const NSErrorPtr &) {
    dispatch_async(dispatch_get_main_queue(), [weak, text] {
      const auto me = weak.lock();
      if (me && !text.isEmpty()) me->setTos(text);
    });
  });
}

void EDColdStartTermsViewController::setTos(const QString &tos) {
  m_tos = tos;
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setLineHeightMultiple(1.2);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  m_tosLabel->setAttributedText(std::make_shared<NSAttributedString>(
      tos, QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14))},
                       {NSForegroundColorAttributeName, QVariant::fromValue(UIColor::blackColor())},
                       {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}}));
  m_titleLabel->setHidden(false);
  m_emailButton->setHidden(false);
  m_oldBounds = CGRectZero;
  view()->setNeedsDisplay();
  view()->setNeedsLayout();
}

void EDColdStartTermsViewController::viewWillLayoutSubviews() {
  EDColdStartCommonViewController::viewWillLayoutSubviews();
  const CGRect bounds = view()->bounds();
  if (CGRectEqualToRect(bounds, m_oldBounds)) return;
  m_oldBounds = bounds;
  const CGFloat width = bounds.size.width;
  m_titleLabel->setFrame(CGRectMake(16, 17, width - 32, EDTerms_height(m_titleLabel, width - 32)));
  m_emailButton->setFrame(CGRectMake(22, CGRectGetMaxY(m_titleLabel->frame()) + 17, width - 44, 44));
  m_tosLabel->setFrame(CGRectMake(16, CGRectGetMaxY(m_emailButton->frame()) + 17, width - 32,
                                  EDTerms_height(m_tosLabel, width - 32)));
  if (const auto scroll = std::dynamic_pointer_cast<UIScrollView>(view()))
    scroll->setContentSize(CGSizeMake(width, CGRectGetMaxY(m_tosLabel->frame()) + 17));
}

void EDColdStartTermsViewController::agreeTapped() {
  const std::weak_ptr<EDColdStartTermsViewController> weak =
      std::static_pointer_cast<EDColdStartTermsViewController>(shared_from_this());
  m_confirmation = ED::alertViewWithSelectedIndexHandler(
      QString(), EDTerms_text("I have read and agree to the Lumora Content Provider Agreement."), EDTerms_text("Cancel"),
      [weak](NSInteger index) {
        if (const auto me = weak.lock(); me && index == 1) me->createOrUpdateTeacher();
      },
      {EDTerms_text("Agree")});
  m_confirmation->show();
}

void EDColdStartTermsViewController::emailButtonTapped() {
  if (!MFMailComposeViewController::canSendMail()) return;
  m_mailComposeController = std::make_shared<MFMailComposeViewController>();
  m_mailComposeController->setMailComposeDelegate(std::static_pointer_cast<MFMailComposeViewControllerDelegate>(
      std::static_pointer_cast<EDColdStartTermsViewController>(shared_from_this())));
  m_mailComposeController->setSubject(EDTerms_text("Lumora_ToC_Email_Subject"));
  m_mailComposeController->setMessageBodyIsHTML(m_tos, false);
  presentViewControllerAnimatedCompletion(m_mailComposeController, true);
}

void EDColdStartTermsViewController::didFinishWithResult(MFMailComposeViewController *, MFMailComposeResult,
                                                         const NSErrorPtr &) {
  dismissViewControllerAnimatedCompletion(true, {});
  m_mailComposeController.reset();
}

void EDColdStartTermsViewController::cancelButtonTapped() { cancelFlow(); }

void EDColdStartTermsViewController::backButtonTapped() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool EDColdStartTermsViewController::performActionWithSenderForEvent(const QString &action,
                                                                     const UIActionTargetPtr &sender,
                                                                     const std::shared_ptr<UIEvent> &event) {
  if (action == kEDTermsAgree)
    agreeTapped();
  else if (action == kEDTermsEmail)
    emailButtonTapped();
  else if (action == kEDTermsCancel)
    cancelButtonTapped();
  else if (action == kEDTermsBack)
    backButtonTapped();
  else
    return EDColdStartCommonViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

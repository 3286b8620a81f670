#include "Controllers/Teacher/Admin/EDAdimSettingsFooterView.h"

#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "Views/UIColor+QVAdditions.h"

#include <mutex>

namespace {

std::mutex &EDAdimSettingsFooterView_settingsMutex() {
  static std::mutex mutex;
  return mutex;
}
EDContributorsHelpSettings &EDAdimSettingsFooterView_settings() {
  static EDContributorsHelpSettings settings;
  return settings;
}

const QString kEDAdimSettingsFooterHelpText =
    QStringLiteral("You can add up to 5 contributors to help you develop your course.\nContributors can edit the course "
                   "but do not have the same\nprivileges as the owner. ");
const QString kEDAdimSettingsFooterLinkText = QStringLiteral("Learn more about contributors");

} // namespace

EDContributorsHelpSettings EDContributorsHelpSettings::current() {
  std::lock_guard lock(EDAdimSettingsFooterView_settingsMutex());
  return EDAdimSettingsFooterView_settings();
}

void EDContributorsHelpSettings::setCurrent(const EDContributorsHelpSettings &settings) {
  std::lock_guard lock(EDAdimSettingsFooterView_settingsMutex());
  EDAdimSettingsFooterView_settings() = settings;
}

NSURL EDContributorsHelpSettings::helpURL() {
  const auto settings = current();
  return NSURL::URLWithString(QStringLiteral("https://%1%2").arg(settings.host, settings.path));
}

// MARK: - Settings

void EDAdimSettingsFooterView::setConfigurationMode(unsigned int mode) {
  m_configurationMode = mode;
  setNeedsLayout();
}

void EDAdimSettingsFooterView::setEmailButtonEnabled(bool enabled) {
  m_emailButtonEnabled = enabled;
  setNeedsLayout();
}

// MARK: - Parts

const UIViewPtr &EDAdimSettingsFooterView::containerView() {
  if (!m_containerView) {
    m_containerView = std::make_shared<UIView>(CGRectZero);
    addSubview(m_containerView);
  }
  return m_containerView;
}

UIButtonPtr EDAdimSettingsFooterView::makeButton(const QString &title) {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setBackgroundColor(UIColor::whiteColor());
  button->layer()->setCornerRadius(5);
  button->layer()->setBorderWidth(ED::onePixelForMainScreen());
  button->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.2)->CGColor());
  button->setTitleForState(NSLocalizedString(title), UIControlStateNormal);
  button->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
  button->setHidden(true);
  containerView()->addSubview(button);
  return button;
}

void EDAdimSettingsFooterView::giveImage(const UIButtonPtr &button, const QString &imageName) {
  button->setImageForState(UIImage::imageNamed(imageName)->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate),
                           UIControlStateNormal);
  button->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
  button->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 11));
  button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 12, 0, 0));
}

const UIButtonPtr &EDAdimSettingsFooterView::blockAllButton() {
  if (!m_blockAllButton) {
    m_blockAllButton = makeButton(QStringLiteral("Block All"));
    m_blockAllButton->titleLabel()->setFont(UIFont::systemFontOfSize(18));
    m_blockAllButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDAdimSettingsFooterView>(shared_from_this()), QStringLiteral("didTapBlockAll:"),
        &EDAdimSettingsFooterView::didTapBlockAll, UIControlEventTouchUpInside);
  }
  return m_blockAllButton;
}

const UIButtonPtr &EDAdimSettingsFooterView::approveAllButton() {
  if (!m_approveAllButton) {
    m_approveAllButton = makeButton(QStringLiteral("Approve All"));
    m_approveAllButton->titleLabel()->setFont(UIFont::systemFontOfSize(18));
    m_approveAllButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDAdimSettingsFooterView>(shared_from_this()), QStringLiteral("didTapApproveAll:"),
        &EDAdimSettingsFooterView::didTapApproveAll, UIControlEventTouchUpInside);
  }
  return m_approveAllButton;
}

const UIButtonPtr &EDAdimSettingsFooterView::emailButton() {
  if (!m_emailButton) {
    m_emailButton = makeButton(QStringLiteral("Email All"));
    giveImage(m_emailButton, QStringLiteral("glyph_mail"));
    m_emailButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDAdimSettingsFooterView>(shared_from_this()), QStringLiteral("didTapEmailButton:"),
        &EDAdimSettingsFooterView::didTapEmailButton, UIControlEventTouchUpInside);
  }
  return m_emailButton;
}

const UIButtonPtr &EDAdimSettingsFooterView::contributorButton() {
  if (!m_contributorButton) {
    const auto me = std::static_pointer_cast<EDAdimSettingsFooterView>(shared_from_this());
    if (m_loggedInTeacherIsContributor) {
      m_contributorButton = makeButton(QStringLiteral("Leave Course"));
      m_contributorButton->addTargetActionForControlEvents(me, QStringLiteral("didTapLeaveCourse:"),
                                                           &EDAdimSettingsFooterView::didTapLeaveCourse,
                                                           UIControlEventTouchUpInside);
    } else {
      m_contributorButton = makeButton(QStringLiteral("Add a Contributor"));
      giveImage(m_contributorButton, QStringLiteral("plus_small"));
      m_contributorButton->addTargetActionForControlEvents(me, QStringLiteral("didTapContributorButton:"),
                                                           &EDAdimSettingsFooterView::didTapContributorButton,
                                                           UIControlEventTouchUpInside);
    }
  }
  return m_contributorButton;
}

const UITextViewPtr &EDAdimSettingsFooterView::footerLabel() {
  if (!m_footerLabel) {
    m_footerLabel = std::make_shared<UITextView>(CGRectZero);
    m_footerLabel->setDataDetectorTypes(UIDataDetectorTypeLink);
    m_footerLabel->setEditable(false);
    m_footerLabel->setScrollEnabled(false);
    m_footerLabel->setBackgroundColor(UIColor::clearColor());
    m_footerLabel->setAttributedText(linkedLocalizedFooterString());
    m_footerLabel->setDelegate(std::static_pointer_cast<EDAdimSettingsFooterView>(shared_from_this()));
    m_footerLabel->sizeToFit();
    containerView()->addSubview(m_footerLabel);
  }
  return m_footerLabel;
}

// MARK: - The help text

QVariantMap EDAdimSettingsFooterView::paragraphStyleAttributes() {
  auto style = ED::mutableParagraphStyleWithExactLineHeight(21);
  style->setAlignment(NSTextAlignmentCenter);
  return {{NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
}

QVariantMap EDAdimSettingsFooterView::textAttributes() {
  return {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(17))},
          {NSForegroundColorAttributeName, QVariant::fromValue(QV::colorWithHexValue(0x535353))}};
}

NSAttributedStringPtr EDAdimSettingsFooterView::linkedLocalizedFooterString() {
  const QString help = NSLocalizedString(kEDAdimSettingsFooterHelpText);
  const QString link = NSLocalizedString(kEDAdimSettingsFooterLinkText);
  auto text = std::make_shared<NSMutableAttributedString>(help + link);
  const NSRange all{0, NSUInteger(text->length())};
  text->addAttributes(paragraphStyleAttributes(), all);
  text->addAttributes(textAttributes(), all);
  text->addAttribute(NSLinkAttributeName, QVariant::fromValue(EDContributorsHelpSettings::helpURL()),
                     NSRange{NSUInteger(help.length()), NSUInteger(link.length())});
  return text;
}

// The platform's text view opens nothing itself: the link goes through the system's URL policy.
bool EDAdimSettingsFooterView::shouldInteractWithURLInRange(const UITextViewPtr &, const NSURL &url, NSRange) {
  if (const auto application = UIApplication::sharedApplication()) application->openURL(url);
  return false;
}

// MARK: - Layout

void EDAdimSettingsFooterView::placeContainer() {
  const auto &container = containerView();
  CGRect c = container->frame();
  c.size.width = emailButton()->frame().size.width + kButtonSpace + contributorButton()->frame().size.width;
  c.size.height = kButtonHeight;
  c.origin.y = 0;
  container->setFrame(ED::horizontallyCenteredFrameForChildFrame(std::static_pointer_cast<UIView>(shared_from_this()), c));
}

void EDAdimSettingsFooterView::layoutSubviews() {
  UIView::layoutSubviews();
  CGRect block = blockAllButton()->frame();
  blockAllButton()->setFrame(CGRectMake(block.origin.x, kButtonTop, kButtonWidth, kButtonHeight));
  approveAllButton()->setFrame(
      CGRectMake(CGRectGetMaxX(blockAllButton()->frame()) + kButtonSpace, kButtonTop, kButtonWidth, kButtonHeight));
  const CGRect contributor = contributorButton()->frame();
  contributorButton()->setFrame(CGRectMake(contributor.origin.x, contributor.origin.y, kButtonWidth, kButtonHeight));
  emailButton()->setFrame(CGRectMake(CGRectGetMaxX(contributorButton()->frame()) + kButtonSpace,
                                     emailButton()->frame().origin.y, kButtonWidth, kButtonHeight));
  placeContainer();
  if (m_configurationMode == Instructors) {
    emailButton()->setHidden(false);
    contributorButton()->setHidden(false);
    updateButtonLayouts();
  } else {
    blockAllButton()->setHidden(false);
    approveAllButton()->setHidden(false);
  }
}

void EDAdimSettingsFooterView::updateButtonLayouts() {
  emailButton()->setEnabled(m_emailButtonEnabled);
  if (m_emailButtonEnabled) {
    layoutContributorView();
  } else {
    emailButton()->setHidden(true);
    layoutEmptyContributorView();
  }
}

void EDAdimSettingsFooterView::layoutContributorView() {
  emailButton()->setHidden(false);
  if (m_footerLabel) {
    m_footerLabel->removeFromSuperview();
    m_footerLabel.reset();
  }
  contributorButton()->setFrame(CGRectMake(0, kButtonTop, kButtonWidth, kButtonHeight));
  emailButton()->setFrame(
      CGRectMake(CGRectGetMaxX(contributorButton()->frame()) + kButtonSpace, kButtonTop, kButtonWidth, kButtonHeight));
  placeContainer();
}

void EDAdimSettingsFooterView::layoutEmptyContributorView() {
  const auto &container = containerView();
  const auto &label = footerLabel();
  const CGSize fits = label->sizeThatFits(CGSizeMake(container->frame().size.width + 60, CGFLOAT_MAX));
  CGRect l = CGRectMake(0, 30, fits.width, fits.height);
  l = ED::horizontallyCenteredFrameForChildFrame(container, l);
  label->setFrame(l);
  CGRect button = contributorButton()->frame();
  button.origin.y = CGRectGetMaxY(label->UIView::frame()) + 30;
  contributorButton()->setFrame(ED::horizontallyCenteredFrameForChildFrame(container, button));
  CGRect c = container->frame();
  c.size.height = frame().size.height;
  container->setFrame(c);
}

// MARK: - Actions

void EDAdimSettingsFooterView::didTapBlockAll(const UIButtonPtr &sender) {
  if (const auto d = delegate()) d->blockAllButtonTapped(sender);
}

void EDAdimSettingsFooterView::didTapApproveAll(const UIButtonPtr &sender) {
  if (const auto d = delegate()) d->approveAllButtonTapped(sender);
}

void EDAdimSettingsFooterView::didTapEmailButton(const UIButtonPtr &sender) {
  if (const auto d = delegate()) d->emailButtonTapped(sender);
}

void EDAdimSettingsFooterView::didTapContributorButton(const UIButtonPtr &sender) {
  if (const auto d = delegate()) d->contributorButtonTapped(sender);
}

void EDAdimSettingsFooterView::didTapLeaveCourse(const UIButtonPtr &sender) {
  if (const auto d = delegate()) d->leaveCourseTapped(sender);
}

#include "Controllers/Search/EDEnrollConfirmViewController.h"

#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDUtil.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

#include <cmath>
#include <mutex>

namespace {

const QString kDidTapCancel = QStringLiteral("didTapCancel:");
const QString kDidTapSubscribe = QStringLiteral("didTapSubscribe:");
const QString kDidTapTerms = QStringLiteral("didTapTermsAndConditions:");
const QString kDidTapPrivacy = QStringLiteral("didTapPrivacy:");

std::mutex &legalSettingsMutex() {
  static std::mutex mutex;
  return mutex;
}
EDEnrollLegalPagesSettings &legalSettings() {
  static EDEnrollLegalPagesSettings settings;
  return settings;
}

QVariantMap styleAttributes(CGFloat lineHeight, NSLineBreakMode breaking, const UIFontPtr &font,
                            const UIColorPtr &color) {
  const auto style = ED::mutableParagraphStyleWithExactLineHeight(lineHeight);
  style->setLineBreakMode(breaking);
  return {{NSFontAttributeName, QVariant::fromValue(font)},
          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))},
          {NSForegroundColorAttributeName, QVariant::fromValue(color)}};
}

// The style with its paragraph aligned as the labels are in this layout.
NSAttributedStringPtr styledText(const QString &text, QVariantMap attributes, NSTextAlignment alignment) {
  const auto style = attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
  if (style) {
    const auto aligned = style->mutableCopy();
    aligned->setAlignment(alignment);
    attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(aligned)));
  }
  return std::make_shared<NSAttributedString>(text, attributes);
}

NSLayoutConstraintPtr pin(const UIViewPtr &a, NSLayoutAttribute aa, const UIViewPtr &b, NSLayoutAttribute ba,
                          CGFloat constant = 0, CGFloat multiplier = 1, NSLayoutRelation relation = NSLayoutRelationEqual) {
  return NSLayoutConstraint::constraintWithItem(a, aa, relation, b, ba, multiplier, constant);
}
NSLayoutConstraintPtr fixed(const UIViewPtr &a, NSLayoutAttribute aa, CGFloat constant) {
  return NSLayoutConstraint::constraintWithItem(a, aa, NSLayoutRelationEqual, nullptr, NSLayoutAttributeNotAnAttribute,
                                                1, constant);
}

bool isPortrait(UIInterfaceOrientation orientation) {
  return orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
}

} // namespace

EDEnrollLegalPagesSettings EDEnrollLegalPagesSettings::current() {
  std::lock_guard lock(legalSettingsMutex());
  return legalSettings();
}

void EDEnrollLegalPagesSettings::setCurrent(const EDEnrollLegalPagesSettings &settings) {
  std::lock_guard lock(legalSettingsMutex());
  legalSettings() = settings;
}

NSURL EDEnrollLegalPagesSettings::termsURL() {
  return NSURL::URLWithString(QStringLiteral("https://%1/legal/internet-services/corvane/ww/").arg(current().host));
}

NSURL EDEnrollLegalPagesSettings::privacyURL() {
  return NSURL::URLWithString(QStringLiteral("https://%1/legal/privacy/").arg(current().host));
}

// MARK: - Styles

const QVariantMap &EDEnrollConfirmViewController::titleAttributes() {
  static const QVariantMap attributes =
      styleAttributes(25, NSLineBreakByTruncatingTail, UIFont::boldSystemFontOfSize(19), UIColor::blackColor());
  return attributes;
}

const QVariantMap &EDEnrollConfirmViewController::subtitleAttributes() {
  static const QVariantMap attributes =
      styleAttributes(22, NSLineBreakByTruncatingTail, UIFont::systemFontOfSize(17), UIColor::colorWithWhite(0.4, 1));
  return attributes;
}

const QVariantMap &EDEnrollConfirmViewController::footerAttributes() {
  static const QVariantMap attributes =
      styleAttributes(22, NSLineBreakByTruncatingTail, UIFont::systemFontOfSize(14), UIColor::colorWithWhite(0.6, 1));
  return attributes;
}

const QVariantMap &EDEnrollConfirmViewController::legalAgreementAttributes() {
  static const QVariantMap attributes =
      styleAttributes(16, NSLineBreakByWordWrapping, UIFont::systemFontOfSize(11), UIColor::colorWithWhite(0.4, 1));
  return attributes;
}

// MARK: - Views

std::shared_ptr<EDEnrollConfirmViewController> EDEnrollConfirmViewController::selfPtr() {
  return std::static_pointer_cast<EDEnrollConfirmViewController>(shared_from_this());
}

UIButtonPtr EDEnrollConfirmViewController::makeLegalButton(const QString &titleKey, const QString &action) {
  const bool phone = QVDeviceIsPhoneIdiom();
  const CGFloat margin = phone ? 5 : 0;
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(selfPtr()), action,
                                          UIControlEventTouchUpInside);
  button->setTitleColorForState(UIColor::colorWithWhite(0.6, 1), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  const auto chevron =
      UIImage::imageNamed(QStringLiteral("glyph_chevron-drill"));
  const UIImagePtr original = chevron ? chevron->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal) : nullptr;
  button->setImageForState(original, UIControlStateNormal);
  button->setTitleForState(NSLocalizedString(titleKey), UIControlStateNormal);
  button->sizeToFit();
  CGRect frame = button->frame();
  frame.size.width += 5;
  frame.size.height += 2 * margin;
  button->setFrame(frame);
  const CGFloat chevronWidth = original ? original->size().width : 0;
  button->setContentEdgeInsets(UIEdgeInsetsMake(margin, 0, margin, 5));
  button->setTitleEdgeInsets(UIEdgeInsetsMake(0, -chevronWidth, 0, chevronWidth));
  button->setImageEdgeInsets(UIEdgeInsetsMake(0, frame.size.width - chevronWidth, 0, -(frame.size.width - chevronWidth)));
  return button;
}

void EDEnrollConfirmViewController::loadView() {
  const bool pad = QVDeviceIsPadIdiom();
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  root->setBackgroundColor(UIColor::colorWithWhite(240.0 / 255.0, 1));
  root->setAlpha(1);

  m_courseLockupBackdropView = std::make_shared<UIView>();
  m_courseLockupBackdropView->setTranslatesAutoresizingMaskIntoConstraints(false);
  m_courseLockupBackdropView->setBackgroundColor(UIColor::whiteColor());
  m_courseLockupBackdropView->layer()->setCornerRadius(4);
  root->addSubview(m_courseLockupBackdropView);

  m_topMessageLabel = std::make_shared<UILabel>();
  m_topMessageLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  m_topMessageLabel->setNumberOfLines(pad ? 6 : 9);
  m_topMessageLabel->setHidden(true);
  root->addSubview(m_topMessageLabel);

  m_coverArtView = std::make_shared<UIImageView>();
  m_coverArtView->setTranslatesAutoresizingMaskIntoConstraints(false);
  m_coverArtView->setContentMode(UIViewContentModeScaleAspectFit);
  m_coverArtView->layer()->setShadowColor(UIColor::blackColor()->CGColor());
  m_coverArtView->layer()->setShadowOpacity(0.15f);
  m_coverArtView->layer()->setShadowRadius(6);
  m_courseLockupBackdropView->addSubview(m_coverArtView);

  m_binderSubtitle = std::make_shared<UILabel>();
  m_binderSubtitle->setTranslatesAutoresizingMaskIntoConstraints(false);
  m_binderSubtitle->setTextAlignment(NSTextAlignmentCenter);
  m_binderSubtitle->setNumberOfLines(2);
  m_binderSubtitle->setBackgroundColor(UIColor::clearColor());
  m_binderSubtitle->setFont(UIFont::boldSystemFontOfSize(8));
  m_binderSubtitle->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  m_coverArtView->addSubview(m_binderSubtitle);

  m_courseBlockView = std::make_shared<UIView>();
  m_courseBlockView->setTranslatesAutoresizingMaskIntoConstraints(false);
  m_courseLockupBackdropView->addSubview(m_courseBlockView);
  for (UILabelPtr *label : {&m_courseNameLabel, &m_institutionLabel, &m_instructorLabel}) {
    *label = std::make_shared<UILabel>();
    (*label)->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_courseBlockView->addSubview(*label);
  }
  m_courseNameLabel->setNumberOfLines(2);

  m_legalButtonsContainerView = std::make_shared<UIView>();
  m_legalButtonsContainerView->setTranslatesAutoresizingMaskIntoConstraints(false);
  m_legalButtonsContainerView->setAutoresizesSubviews(false);
  root->addSubview(m_legalButtonsContainerView);

  setView(root);
  m_termsAndConditionsButton = makeLegalButton(QStringLiteral("Terms and Conditions"), kDidTapTerms);
  m_termsAndConditionsButton->setAutoresizingMask(UIViewAutoresizingNone);
  m_termsAndConditionsButton->setTranslatesAutoresizingMaskIntoConstraints(QVSystemVersionAtLeast8_0());
  m_privacyButton = makeLegalButton(QStringLiteral("Privacy Policy"), kDidTapPrivacy);
  m_privacyButton->setTranslatesAutoresizingMaskIntoConstraints(false);
  m_legalButtonsContainerView->addSubview(m_termsAndConditionsButton);
  m_legalButtonsContainerView->addSubview(m_privacyButton);
}

void EDEnrollConfirmViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (QVDeviceIsPadIdiom())
    setupiPadConstraints();
  else
    setupCommoniPhoneConstraints();
  setTitle(NSLocalizedString(QStringLiteral("Confirmation")));
  const auto target = std::static_pointer_cast<UIActionTarget>(selfPtr());
  m_cancelButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, target, kDidTapCancel);
  m_subscribeBarItem = std::make_shared<UIBarButtonItem>(NSLocalizedString(QStringLiteral("Agree")),
                                                         UIBarButtonItemStylePlain, target, kDidTapSubscribe);
  navigationItem()->setLeftBarButtonItem(m_cancelButtonItem);
  navigationItem()->setRightBarButtonItem(m_subscribeBarItem);
  if (m_previewData) reloadViewData();
}

// MARK: - Constraints

void EDEnrollConfirmViewController::setupiPadConstraints() {
  const UIViewPtr root = view();
  const auto &terms = m_termsAndConditionsButton;
  const auto &privacy = m_privacyButton;
  const auto &container = m_legalButtonsContainerView;
  root->addConstraints({pin(m_topMessageLabel, NSLayoutAttributeLeft, root, NSLayoutAttributeLeft, 15),
                        pin(m_topMessageLabel, NSLayoutAttributeRight, root, NSLayoutAttributeRight, -15)});
  addWideLockupConstraints(16);
  setupCommonLabelConstraints();
  container->addConstraints({pin(terms, NSLayoutAttributeLeft, container, NSLayoutAttributeLeft),
                             pin(terms, NSLayoutAttributeTop, privacy, NSLayoutAttributeTop),
                             pin(privacy, NSLayoutAttributeRight, container, NSLayoutAttributeRight),
                             pin(privacy, NSLayoutAttributeLeft, terms, NSLayoutAttributeRight, 50)});
  root->addConstraints({pin(container, NSLayoutAttributeHeight, terms, NSLayoutAttributeHeight),
                        pin(container, NSLayoutAttributeCenterX, root, NSLayoutAttributeCenterX),
                        pin(container, NSLayoutAttributeBottom, root, NSLayoutAttributeBottom, -15)});
}

void EDEnrollConfirmViewController::addWideLockupConstraints(CGFloat textGap) {
  const auto &backdrop = m_courseLockupBackdropView;
  const auto &cover = m_coverArtView;
  const auto &block = m_courseBlockView;
  backdrop->addConstraints({fixed(backdrop, NSLayoutAttributeWidth, 400), fixed(backdrop, NSLayoutAttributeHeight, 138),
                            pin(cover, NSLayoutAttributeLeft, backdrop, NSLayoutAttributeLeft, 20),
                            pin(cover, NSLayoutAttributeCenterY, backdrop, NSLayoutAttributeCenterY),
                            fixed(cover, NSLayoutAttributeWidth, 77), fixed(cover, NSLayoutAttributeHeight, 96),
                            pin(block, NSLayoutAttributeLeft, cover, NSLayoutAttributeRight, textGap),
                            pin(block, NSLayoutAttributeRight, backdrop, NSLayoutAttributeRight, -20),
                            pin(block, NSLayoutAttributeCenterY, backdrop, NSLayoutAttributeCenterY)});
}

void EDEnrollConfirmViewController::setupCommonLabelConstraints() {
  const auto &cover = m_coverArtView;
  const auto &block = m_courseBlockView;
  cover->addConstraints({pin(m_binderSubtitle, NSLayoutAttributeWidth, cover, NSLayoutAttributeWidth, 0, 0.88),
                         pin(m_binderSubtitle, NSLayoutAttributeCenterX, cover, NSLayoutAttributeCenterX),
                         pin(m_binderSubtitle, NSLayoutAttributeHeight, cover, NSLayoutAttributeHeight, 0, 0.23,
                             NSLayoutRelationLessThanOrEqual),
                         pin(m_binderSubtitle, NSLayoutAttributeCenterY, cover, NSLayoutAttributeBottom, 0, 0.88)});
  block->addConstraints({pin(m_courseNameLabel, NSLayoutAttributeTop, block, NSLayoutAttributeTop),
                         pin(m_institutionLabel, NSLayoutAttributeTop, m_courseNameLabel, NSLayoutAttributeBottom),
                         pin(m_instructorLabel, NSLayoutAttributeTop, m_institutionLabel, NSLayoutAttributeBottom),
                         pin(m_instructorLabel, NSLayoutAttributeBottom, block, NSLayoutAttributeBottom)});
  for (const auto &label : {m_courseNameLabel, m_institutionLabel, m_instructorLabel})
    block->addConstraints({pin(label, NSLayoutAttributeLeft, block, NSLayoutAttributeLeft),
                           pin(label, NSLayoutAttributeRight, block, NSLayoutAttributeRight)});
}

void EDEnrollConfirmViewController::setupCommoniPhoneConstraints() {
  const UIViewPtr root = view();
  const auto &container = m_legalButtonsContainerView;
  root->addConstraints({pin(m_topMessageLabel, NSLayoutAttributeLeft, root, NSLayoutAttributeLeft, 10),
                        pin(m_topMessageLabel, NSLayoutAttributeRight, root, NSLayoutAttributeRight, -10)});
  setupCommonLabelConstraints();
  root->addConstraints({pin(container, NSLayoutAttributeCenterX, root, NSLayoutAttributeCenterX),
                        pin(container, NSLayoutAttributeLeft, root, NSLayoutAttributeLeft, 10, 1,
                            NSLayoutRelationGreaterThanOrEqual),
                        pin(container, NSLayoutAttributeRight, root, NSLayoutAttributeRight, -10, 1,
                            NSLayoutRelationLessThanOrEqual),
                        pin(container, NSLayoutAttributeBottom, root, NSLayoutAttributeBottom, -5)});
}

void EDEnrollConfirmViewController::removeOrientationConstraints() {
  m_courseLockupBackdropView->removeConstraints(m_courseLockupBackdropView->constraints());
  m_legalButtonsContainerView->removeConstraints(m_legalButtonsContainerView->constraints());
}

void EDEnrollConfirmViewController::setupiPhonePortraitLayout() {
  removeOrientationConstraints();
  const bool shortPhone = QVScreenIsShortPhone();
  m_labelAlignment = NSTextAlignmentCenter;
  m_courseNameLabel->setNumberOfLines(shortPhone ? 1 : 2);
  const auto &backdrop = m_courseLockupBackdropView;
  const auto &cover = m_coverArtView;
  const auto &block = m_courseBlockView;
  const auto &terms = m_termsAndConditionsButton;
  const auto &privacy = m_privacyButton;
  const auto &container = m_legalButtonsContainerView;
  backdrop->addConstraints(
      {fixed(backdrop, NSLayoutAttributeWidth, 300), fixed(backdrop, NSLayoutAttributeHeight, shortPhone ? 203 : 280),
       pin(cover, NSLayoutAttributeCenterX, backdrop, NSLayoutAttributeCenterX),
       pin(cover, NSLayoutAttributeTop, backdrop, NSLayoutAttributeTop, shortPhone ? 15 : 30),
       fixed(cover, NSLayoutAttributeWidth, shortPhone ? 77 : 100),
       fixed(cover, NSLayoutAttributeHeight, shortPhone ? 96 : 124),
       pin(block, NSLayoutAttributeCenterX, backdrop, NSLayoutAttributeCenterX),
       pin(block, NSLayoutAttributeWidth, backdrop, NSLayoutAttributeWidth, -40),
       pin(block, NSLayoutAttributeBottom, backdrop, NSLayoutAttributeBottom, -15)});
  container->addConstraints({pin(terms, NSLayoutAttributeCenterX, container, NSLayoutAttributeCenterX),
                             pin(privacy, NSLayoutAttributeCenterX, container, NSLayoutAttributeCenterX),
                             pin(privacy, NSLayoutAttributeTop, terms, NSLayoutAttributeBottom),
                             pin(container, NSLayoutAttributeTop, terms, NSLayoutAttributeTop),
                             pin(container, NSLayoutAttributeBottom, privacy, NSLayoutAttributeBottom)});
  applyLabelTexts();
}

void EDEnrollConfirmViewController::setupiPhoneLandscapeLayout() {
  removeOrientationConstraints();
  m_labelAlignment = NSTextAlignmentNatural;
  m_courseNameLabel->setNumberOfLines(2);
  const auto &terms = m_termsAndConditionsButton;
  const auto &privacy = m_privacyButton;
  const auto &container = m_legalButtonsContainerView;
  addWideLockupConstraints(8);
  auto loose = pin(privacy, NSLayoutAttributeLeft, terms, NSLayoutAttributeRight, 50);
  loose->setPriority(UILayoutPriorityDefaultLow);
  container->addConstraints(
      {pin(terms, NSLayoutAttributeLeft, container, NSLayoutAttributeLeft),
       pin(privacy, NSLayoutAttributeRight, container, NSLayoutAttributeRight), loose,
       pin(privacy, NSLayoutAttributeLeft, terms, NSLayoutAttributeRight, 10, 1, NSLayoutRelationGreaterThanOrEqual),
       pin(terms, NSLayoutAttributeTop, privacy, NSLayoutAttributeTop),
       // Where the terms link does not keep its frame (before 8.0) nothing else places the row's
       // links in it.
       pin(container, NSLayoutAttributeTop, terms, NSLayoutAttributeTop),
       pin(container, NSLayoutAttributeHeight, privacy, NSLayoutAttributeHeight),
       pin(container, NSLayoutAttributeHeight, terms, NSLayoutAttributeHeight)});
  applyLabelTexts();
}

void EDEnrollConfirmViewController::updateLayoutWithOrientation(UIInterfaceOrientation orientation) {
  if (!QVDeviceIsPhoneIdiom()) return;
  if (isPortrait(orientation))
    setupiPhonePortraitLayout();
  else
    setupiPhoneLandscapeLayout();
}

void EDEnrollConfirmViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (QVSystemVersionAtLeast8_0()) updateLayoutWithOrientation(UIApplication::sharedApplication()->statusBarOrientation());
}

void EDEnrollConfirmViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  if (!QVSystemVersionAtLeast8_0()) updateLayoutWithOrientation(UIApplication::sharedApplication()->statusBarOrientation());
}

void EDEnrollConfirmViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                             double duration) {
  UIViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (QVSystemVersionAtLeast8_0()) updateLayoutWithOrientation(orientation);
}

void EDEnrollConfirmViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  const UIViewPtr root = view();
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat guide = topLayoutGuide().length();
  CGFloat upper = guide;
  if (!m_topMessageLabel->isHidden()) {
    CGRect frame = m_topMessageLabel->frame();
    frame.origin.y = guide + (pad ? 15 : 6);
    m_topMessageLabel->setFrame(frame);
    const bool phoneLandscape = !pad && !isPortrait(UIApplication::sharedApplication()->statusBarOrientation());
    upper = CGRectGetMaxY(frame) + (phoneLandscape ? 6 : 15);
  }
  CGRect lockup = m_courseLockupBackdropView->frame();
  const CGFloat bottom = m_legalButtonsContainerView->frame().origin.y;
  lockup.origin.x = std::floor((root->bounds().size.width - lockup.size.width) * 0.5);
  lockup.origin.y = std::floor(upper + (bottom - upper - lockup.size.height) * 0.5);
  m_courseLockupBackdropView->setFrame(lockup);
}

// MARK: - Filling

void EDEnrollConfirmViewController::setEnrollPreviewData(const EDEnrollPreviewDataPtr &preview) {
  if (preview == m_previewData) return;
  m_previewData = preview;
  if (isViewLoaded()) reloadViewData();
}

void EDEnrollConfirmViewController::reloadViewData() {
  ++m_reloadCount;
  const auto &preview = m_previewData;
  std::uint32_t binderColor = 0xFFFFFFFFu;
  m_coverArtView->setImage(
      EDCourseCoverGenerator::createCoverWithImage(preview ? preview->courseArt() : nullptr, 0, false, &binderColor));
  m_binderSubtitle->setTextColor(EDUtil::colorNearWhite(binderColor) ? UIColor::colorWithWhite(0x33 / 255.0, 1)
                                                                     : UIColor::whiteColor());
  m_binderSubtitle->setText(preview ? preview->courseTitle() : QString());
  const QString names = preview ? preview->instructorNames() : QString();
  m_firstInstructor = names.isEmpty() ? QString() : names.section(u',', 0, 0);
  applyLabelTexts();
  const bool shown = preview && preview->isPrivateCourse();
  m_topMessageLabel->setHidden(!shown);
  if (shown) {
    QString message = NSLocalizedString(QStringLiteral("PrivateCourseLegalAgreement"));
    if (!names.isEmpty())
      message += QStringLiteral("\n%1").arg(NSLocalizedString(QStringLiteral("Instructor_Name_Format")).replace(
          QStringLiteral("%@"), names));
    m_topMessageLabel->setAttributedText(
        std::make_shared<NSAttributedString>(message, legalAgreementAttributes()));
  }
  view()->setNeedsLayout();
}

void EDEnrollConfirmViewController::applyLabelTexts() {
  if (!m_courseNameLabel) return;
  const auto &preview = m_previewData;
  for (const auto &label : {m_courseNameLabel, m_institutionLabel, m_instructorLabel})
    label->setTextAlignment(m_labelAlignment);
  m_courseNameLabel->setAttributedText(
      styledText(preview ? preview->courseTitle() : QString(), titleAttributes(), m_labelAlignment));
  m_institutionLabel->setAttributedText(
      styledText(preview ? preview->institution() : QString(), subtitleAttributes(), m_labelAlignment));
  m_instructorLabel->setAttributedText(styledText(m_firstInstructor, subtitleAttributes(), m_labelAlignment));
}

// MARK: - Actions

void EDEnrollConfirmViewController::setButtonsEnabled(bool enabled) {
  if (m_cancelButtonItem) m_cancelButtonItem->setEnabled(enabled);
  if (m_subscribeBarItem) m_subscribeBarItem->setEnabled(enabled);
}

void EDEnrollConfirmViewController::didTapCancel() {
  if (const auto d = delegate()) d->enrollConfirmViewControllerDidCancel(this);
}

void EDEnrollConfirmViewController::didTapSubscribe() {
  if (const auto d = delegate()) d->enrollConfirmViewControllerDidProceed(this);
}

bool EDEnrollConfirmViewController::performActionWithSenderForEvent(const QString &action,
                                                                    const std::shared_ptr<UIActionTarget> &sender,
                                                                    const std::shared_ptr<UIEvent> &event) {
  if (action == kDidTapCancel) {
    didTapCancel();
    return true;
  }
  if (action == kDidTapSubscribe) {
    didTapSubscribe();
    return true;
  }
  if (action == kDidTapTerms || action == kDidTapPrivacy) {
    UIApplication::sharedApplication()->openURL(action == kDidTapTerms ? EDEnrollLegalPagesSettings::termsURL()
                                                                       : EDEnrollLegalPagesSettings::privacyURL());
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

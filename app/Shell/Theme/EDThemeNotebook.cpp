#include "Shell/Theme/EDThemeNotebook.h"

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Controllers/Player/EDNowPlayingButton.h"
#include "Controllers/Teacher/EDTeacherAvatarButton.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Teacher/LMRTeacher.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UISegmentedControl.h"
#include "Views/QVTouchInsetsButton.h"
#include "Views/UIColor+QVAdditions.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <mutex>

namespace {

UIColorPtr EDThemeNotebook_hex(std::uint32_t rgb) { return QV::colorWithHexValue(rgb); }
UIColorPtr EDThemeNotebook_grey(CGFloat level) { return UIColor::colorWithWhite(level, 1); }

// A null target or an empty action attaches nothing.
void EDThemeNotebook_attach(UIControl &control, const UIActionTargetPtr &target, const QString &action,
                            UIControlEvents events = UIControlEventTouchUpInside) {
  if (target && !action.isEmpty()) control.addTargetActionForControlEvents(target, action, events);
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook_titleItem(const QString &title, UIBarButtonItemStyle style,
                                                           const UIActionTargetPtr &target, const QString &action) {
  return std::make_shared<UIBarButtonItem>(title, style, target, target ? action : QString());
}

// A system-type button showing a template glyph, sized to fit.
UIButtonPtr EDThemeNotebook_glyphButton(const EDThemeNotebook &theme, const QString &imageName,
                                        const UIActionTargetPtr &target, const QString &action,
                                        UIButtonPtr button = nullptr) {
  if (!button) button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setImageForState(theme.imageWithKeyColorWithImageName(imageName), UIControlStateNormal);
  EDThemeNotebook_attach(*button, target, action);
  button->sizeToFit();
  return button;
}

// The glyph moved by `top` points (bottom inset the opposite) and the frame `heightChange` taller.
std::shared_ptr<UIBarButtonItem> EDThemeNotebook_glyphItem(const UIButtonPtr &button, CGFloat top, CGFloat bottom,
                                                           CGFloat heightChange, const QString &accessibilityKey) {
  button->setImageEdgeInsets(UIEdgeInsetsMake(top, 0, bottom, 0));
  CGRect frame = button->frame();
  frame.size.height += heightChange;
  button->setFrame(frame);
  if (!accessibilityKey.isEmpty()) button->setAccessibilityLabel(NSLocalizedString(accessibilityKey));
  return std::make_shared<UIBarButtonItem>(button);
}

// The theme is no NSObject: overlays wrap its bar-button factories on its class.
Class EDThemeNotebook_class() {
  static const Class cls = NSClassFromString(QStringLiteral("EDThemeNotebook"));
  return cls;
}

} // namespace

UIViewPtr EDThemeNotebook::backButtonContainer(const UIButtonPtr &button) {
  auto container = std::make_shared<UIView>(button->bounds());
  CGRect bounds = container->bounds();
  bounds.origin.x += 10;
  container->setBounds(bounds);
  container->addSubview(button);
  return container;
}

EDThemeNotebookPtr EDThemeNotebook::sharedTheme() {
  static std::once_flag once;
  static EDThemeNotebookPtr theme;
  std::call_once(once, [] { theme = std::make_shared<EDThemeNotebook>(); });
  return theme;
}

EDThemeNotebook::EDThemeNotebook() {
  declareClass(classIdentifier(), nullptr);
  styleToolbar();

  const bool phone = QVDeviceIsPhoneIdiom();
  m_keyColor = EDThemeNotebook_hex(0x007AFC);
  m_selectionColor = EDThemeNotebook_hex(0x146FE1);
  m_textLabelFont = UIFont::systemFontOfSize(17);
  m_countLabelFont = UIFont::systemFontOfSize(17);
  m_textLabelColor = UIColor::blackColor();
  m_countLabelColor = EDThemeNotebook_grey(127.0 / 255.0);
  m_cellSelectionColor = UIColor::colorWithWhite(0, 0.15);
  m_cellSeparatorColor = EDThemeNotebook_grey(200.0 / 255.0);
  m_collectionSummaryFont = UIFont::systemFontOfSize(14);
  m_collectionSummaryColor = UIColor::blackColor();
  m_postAssignmentTitleFont = UIFont::systemFontOfSize(phone ? 13 : 14);
  m_postAssignmentTitleColor = EDThemeNotebook_grey(0.48);
  m_topBorderColor = EDThemeNotebook_hex(0xC8C8C8);
  m_assignmentMaterialBackgroundColor = EDThemeNotebook_hex(0xE9E9E9);
  m_assignmentMaterialDrilldownBackgroundColor = EDThemeNotebook_hex(0xF0F0F0);
  m_midGreyTextColor = UIColor::colorWithRed(0.5, 0.533, 0.584, 1);
  m_dashboardCourseSeperatorColor = EDThemeNotebook_hex(0xDDDDDD);
  m_dashboardCourseButtonBackgroundColor = EDThemeNotebook_hex(0xFFFFFF);
  m_teacherFormBackgroundColor = EDThemeNotebook_hex(0xEEEEEE);
  m_teacherDividerLineColor = EDThemeNotebook_hex(0xC8C8C8);
  m_dashboardHeaderBackgroundColor = EDThemeNotebook_hex(0xF8F8F8);
  m_courseShortDateFormatter = std::make_shared<NSDateFormatter>();
  m_courseShortDateFormatter->setDateStyle(NSDateFormatterMediumStyle);
  m_courseShortDateFormatter->setTimeStyle(NSDateFormatterNoStyle);
  m_courseShortDateFormatter->setLocale(NSLocale::autoupdatingCurrentLocale());
  m_orangeKeyColor = EDThemeNotebook_hex(0xFF6600);
  m_barButtonFont = UIFont::systemFontOfSize(14);
  m_cellButtonBorderColor = EDThemeNotebook_hex(0xC8C8C8);
}

void EDThemeNotebook::styleToolbar() {
  const UIImagePtr button = bundleImage(QStringLiteral("toolbarButton"), 5, 5);
  const UIImagePtr buttonMini = bundleImage(QStringLiteral("toolbarButtonLandscape"), 5, 5);
  setToolbarButtonTitleFont(UIFont::boldSystemFontOfSize(12));
  setToolbarButtonTitleColor(EDThemeNotebook_hex(0x606060));
  setToolbarButtonTitleColorDisabled(UIColor::colorWithWhite(1.0, 0.75));
  setToolbarButtonTitleShadowOffset(CGSizeMake(0, 0));
  setToolbarButtonBackground(button);
  setToolbarButtonBackgroundPressed(bundleImage(QStringLiteral("toolbarButtonPressed"), 5, 5));
  // The Mini setters store nil on the pad idiom.
  setToolbarButtonBackgroundMini(buttonMini);
  setToolbarButtonBackgroundPressedMini(bundleImage(QStringLiteral("toolbarButtonLandscapePressed"), 5, 5));
  setToolbarButtonBackgroundDisabled(button);
  setToolbarButtonBackgroundDisabledMini(buttonMini);
  setButtonTitleFont(UIFont::boldSystemFontOfSize(12));
  setButtonTitleColor(UIColor::colorWithRed(120.0 / 255.0, 120.0 / 255.0, 116.0 / 255.0, 1));
  setButtonBackground(bundleImage(QStringLiteral("toolbarButton"), 5, 5));
  setButtonBackgroundPressed(bundleImage(QStringLiteral("toolbarButtonPressed"), 5, 5));
  const UIColorPtr segmentText = EDThemeNotebook_grey(120.0 / 255.0);
  setSegmentedControlTextColor(segmentText);
  setSegmentedControlTextShadowColor(segmentText);
  setSegmentedControlTextShadowOffset(CGSizeMake(0, 0));
  setSegmentedControlFont(UIFont::boldSystemFontOfSize(QVDeviceIsPadIdiom() ? 12 : 11));
  setSegmentedControlBackground(bundleImage(QStringLiteral("notepadSegmentOff"), 4, 4));
  setSegmentedControlBackgroundPressed(bundleImage(QStringLiteral("notepadSegmentOn"), 4, 4));
  setSegmentedControlDivider(UIImage::imageNamed(QStringLiteral("notepadSegmentDivider")));
}

void EDThemeNotebook::stylizeButton(const std::shared_ptr<UIButton> &button) const {
  QVTheme::stylizeButton(button);
  if (!button) return;
  if (const UIFontPtr font = buttonTitleFont()) button->titleLabel()->setFont(font);
}

void EDThemeNotebook::stylizeToolbarButtonEditing(const std::shared_ptr<UIButton> &button) const {
  if (!button) return;
  stylizeToolbarButton(button);
  button->titleLabel()->setShadowOffset(CGSizeMake(0, 1));
}

UIFontPtr EDThemeNotebook::regularFontWithSize(CGFloat size) const {
  return UIFont::fontWithName(QStringLiteral(".HelveticaNeueInterface"), size);
}

UIFontPtr EDThemeNotebook::mediumFontWithSize(CGFloat size) const {
  return UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), size);
}

UIImagePtr EDThemeNotebook::imageWithKeyColorWithImageName(const QString &name) const {
  return imageWithKeyColorWithImage(UIImage::imageNamed(name));
}

UIImagePtr EDThemeNotebook::imageWithKeyColorWithImage(const UIImagePtr &image) const {
  return image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
}

CALayerPtr EDThemeNotebook::singlePixelHorizontalLineWithWidth(CGFloat width) const {
  const CGFloat pixel = ED::onePixelForMainScreen();
  auto layer = CALayer::layer();
  layer->setFrame(CGRectMake(0, pixel, width, pixel));
  layer->setBackgroundColor(topBorderColor()->CGColor());
  return layer;
}

NSMutableParagraphStylePtr EDThemeNotebook::textViewParagraphStyle() const {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setLineHeightMultiple(1.2);
  style->setLineSpacing(1.2);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  return style;
}

QVariantMap EDThemeNotebook::textViewAttributes() const {
  return {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
          {NSForegroundColorAttributeName, QVariant::fromValue(EDThemeNotebook_hex(0x666666))},
          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(textViewParagraphStyle()))}};
}

// Buttons and bar items.

UIButtonPtr EDThemeNotebook::backButtonWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                 const QString &action) const {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setImageForState(imageWithKeyColorWithImageName(QStringLiteral("chevron_back")), UIControlStateNormal);
  button->setTintColor(keyColor());
  button->setTitleForState(title, UIControlStateNormal);
  button->setTitleColorForState(keyColor(), UIControlStateNormal);
  button->setTitleColorForState(keyColor(), UIControlStateSelected);
  button->titleLabel()->setLineBreakMode(NSLineBreakByTruncatingTail);
  button->setTitleEdgeInsets(UIEdgeInsetsMake(1, 3, -1, -3));
  button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  button->titleLabel()->setTextColor(keyColor());
  EDThemeNotebook_attach(*button, target, action);
  button->sizeToFit();
  return button;
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::backButtonItemWithTitle(const QString &title,
                                                                          const UIActionTargetPtr &target,
                                                                          const QString &action) const {
  return NSOverlayDispatchClass<std::shared_ptr<UIBarButtonItem>()>(
      EDThemeNotebook_class(), NS_SELECTOR("backButtonItemWithTitle:target:action:"), [&] {
        return std::make_shared<UIBarButtonItem>(backButtonContainer(backButtonWithTitle(title, target, action)));
      });
}

UIButtonPtr EDThemeNotebook::backButtonForSearchWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                          const QString &action) const {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  const UIImagePtr chevron = UIImage::imageNamed(QStringLiteral("chevron_back"));
  button->setImageForState(chevron ? chevron->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal) : nullptr,
                           UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  button->titleLabel()->setLineBreakMode(NSLineBreakByTruncatingTail);
  button->setTitleForState(title, UIControlStateNormal);
  button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 3, 0, 0));
  EDThemeNotebook_attach(*button, target, action);
  return button;
}

UIButtonPtr EDThemeNotebook::toolbarlikeButtonForSearchWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                                 const QString &action) const {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setBackgroundImageForState(bundleImage(QStringLiteral("toolbarButton"), 4, 0), UIControlStateNormal);
  button->setBackgroundImageForState(bundleImage(QStringLiteral("toolbarButtonPressed"), 4, 0),
                                     UIControlStateHighlighted);
  button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
  button->setTitleForState(title, UIControlStateNormal);
  button->setTitleColorForState(EDThemeNotebook_hex(0x606060), UIControlStateNormal);
  EDThemeNotebook_attach(*button, target, action);
  CGRect frame = button->titleLabel()->bounds();
  frame.size.width = std::max<CGFloat>(frame.size.width, 60);
  frame.size.height = std::max<CGFloat>(frame.size.height, 29);
  button->setFrame(frame);
  return button;
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::toolbarButtonItemWithTitle(const QString &title,
                                                                             const UIActionTargetPtr &target,
                                                                             const QString &action) const {
  return EDThemeNotebook_titleItem(title, UIBarButtonItemStyleBordered, target, action);
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::doneButtonItemWithTitle(const QString &title,
                                                                          const UIActionTargetPtr &target,
                                                                          const QString &action) const {
  return EDThemeNotebook_titleItem(title, UIBarButtonItemStyleBordered, target, action);
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::nextButtonItemWithTitle(const QString &title,
                                                                          const UIActionTargetPtr &target,
                                                                          const QString &action) const {
  return EDThemeNotebook_titleItem(title, UIBarButtonItemStyleDone, target, action);
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::removeButtonItemWithTitle(const QString &title,
                                                                            const UIActionTargetPtr &target,
                                                                            const QString &action) const {
  return EDThemeNotebook_titleItem(title, UIBarButtonItemStyleBordered, target, action);
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::nowPlayingButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                                 const QString &action) const {
  const std::shared_ptr<EDNowPlayingButton> button = EDNowPlayingButton::make(CGRectMake(0, 0, 70, 30));
  if (!button) return nullptr;
  EDThemeNotebook_attach(*button, target, action);
  return std::make_shared<UIBarButtonItem>(button);
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::upDownSwitcherItemWithTarget(const UIActionTargetPtr &target,
                                                                               const QString &previousAction,
                                                                               const QString &nextAction) const {
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
  const auto make = [&](const QString &imageName, const QString &axKey, const QString &action) {
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setImageForState(UIImage::imageNamed(imageName), UIControlStateNormal);
    button->sizeToFit();
    CGRect frame = button->frame();
    frame.size.width += 15;
    frame.size.height += 26;
    button->setFrame(frame);
    button->setAccessibilityLabel(EDAccessibilityLocalizedString(axKey));
    EDThemeNotebook_attach(*button, target, action);
    container->addSubview(button);
    return button;
  };
  const UIButtonPtr up = make(QStringLiteral("chevron_page-up"), QStringLiteral("previous.item"), previousAction);
  const UIButtonPtr down = make(QStringLiteral("chevron_page-down"), QStringLiteral("next.item"), nextAction);
  up->setFrame({CGPointMake(0, 0), up->frame().size});
  down->setFrame({CGPointMake(CGRectGetMaxX(up->frame()) + 2, CGRectGetMinY(up->frame())), down->frame().size});
  CGRect frame = container->frame();
  frame.size.width = CGRectGetMaxX(down->frame());
  container->setFrame(frame);
  return std::make_shared<UIBarButtonItem>(container);
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::settingsButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                               const QString &action) const {
  return NSOverlayDispatchClass<std::shared_ptr<UIBarButtonItem>()>(
      EDThemeNotebook_class(), NS_SELECTOR("settingsButtonItemWithTarget:action:"), [&] {
        return EDThemeNotebook_glyphItem(
            EDThemeNotebook_glyphButton(*this, QStringLiteral("glyph_cog"), target, action), 2, 0, 2,
            QStringLiteral("AX_Settings"));
      });
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::searchButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                             const QString &action) const {
  return NSOverlayDispatchClass<std::shared_ptr<UIBarButtonItem>()>(
      EDThemeNotebook_class(), NS_SELECTOR("searchButtonItemWithTarget:action:"), [&] {
        return EDThemeNotebook_glyphItem(
            EDThemeNotebook_glyphButton(*this, QStringLiteral("glyph_search"), target, action), 2, 0, 2,
            QStringLiteral("AX_Search"));
      });
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::addButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                          const QString &action) const {
  return EDThemeNotebook_glyphItem(EDThemeNotebook_glyphButton(*this, QStringLiteral("vnIconAddNote"), target, action),
                                   2, 0, 2, QString());
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::shareButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                            const QString &action) const {
  return NSOverlayDispatchClass<std::shared_ptr<UIBarButtonItem>()>(
      EDThemeNotebook_class(), NS_SELECTOR("shareButtonItemWithTarget:action:"), [&] {
        auto button = QVTouchInsetsButton::buttonWithType(UIButtonTypeSystem);
        button->setTouchInsets(UIEdgeInsetsMake(-8, -8, -8, -8));
        EDThemeNotebook_glyphButton(*this, QStringLiteral("glyph_share"), target, action, button);
        button->setAccessibilityLabel(NSLocalizedString(QStringLiteral("AX_Share")));
        button->setImageEdgeInsets(UIEdgeInsetsMake(-2, 0, 2, 0));
        auto item = std::make_shared<UIBarButtonItem>(button);
        item->setTag(EDThemeNotebookShareItemTag);
        return item;
      });
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::trashButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                            const QString &action) const {
  auto item = EDThemeNotebook_glyphItem(
      EDThemeNotebook_glyphButton(*this, QStringLiteral("glyph_trash"), target, action), -1, 0, -1, QString());
  item->setTag(EDThemeNotebookTrashItemTag);
  return item;
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::composeButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                              const QString &action) const {
  return EDThemeNotebook_glyphItem(EDThemeNotebook_glyphButton(*this, QStringLiteral("glyph_compose"), target, action),
                                   1, 0, 1, QString());
}

std::shared_ptr<UISegmentedControl>
EDThemeNotebook::postsAssignmentsSegmentedControlWithTarget(const UIActionTargetPtr &target,
                                                            const QString &action) const {
  auto control = UISegmentedControl::segmentedControlWithItems(
      {NSLocalizedString(QStringLiteral("Posts")), NSLocalizedString(QStringLiteral("Assignments"))});
  control->setFrame(CGRectMake(0, 0, 243, 30));
  control->setContentOffsetForSegmentAtIndex(CGSizeMake(0, 1), 0);
  control->setContentOffsetForSegmentAtIndex(CGSizeMake(0, 1), 1);
  EDThemeNotebook_attach(*control, target, action, UIControlEventValueChanged);
  return control;
}

std::shared_ptr<UIBarButtonItem> EDThemeNotebook::teacherBarButtonWithTitle(const QString &title,
                                                                            const UIActionTargetPtr &target,
                                                                            const QString &action) const {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  const std::shared_ptr<LMRTeacher> teacher = data ? data->teacher() : nullptr;
  const NSUInteger count = data ? static_cast<NSUInteger>(std::max<NSInteger>(0, data->alertCount())) : 0;
  const std::shared_ptr<EDTeacherAvatarButton> button = EDTeacherAvatarButton::make(CGRectZero, count, title);
  if (!button) return nullptr;
  EDThemeNotebook_attach(*button, target, action);
  button->sizeToFit();
  if (teacher) {
    if (teacher->isImageURLBase64EncodedImage()) {
      button->setTeacherAvatarImage(teacher->profileImage());
    } else {
      // The download ends on its own queue; the picture reaches the button on the main queue,
      // later, and only while the button lives.
      std::weak_ptr<EDTeacherAvatarButton> weakButton = button;
      LMRImageUtils::imageForURL(teacher->imageURL(), CGSizeMake(kTeacherAvatarSize, kTeacherAvatarSize),
                                 [weakButton](const UIImagePtr &image) {
                                   dispatch_async(dispatch_get_main_queue(), [weakButton, image] {
                                     if (const auto live = weakButton.lock()) live->setTeacherAvatarImage(image);
                                   });
                                 });
    }
  }
  return std::make_shared<UIBarButtonItem>(button);
}

UIButtonPtr EDThemeNotebook::keyColorButton() const {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setTitleColorForState(keyColor(), UIControlStateNormal);
  button->setTitleColorForState(UIColor::grayColor(), UIControlStateSelected);
  button->setTitleColorForState(UIColor::grayColor(), UIControlStateHighlighted);
  return button;
}

#include "Themes/QVTheme.h"

#include "Views/QVPopoverView.h"
#include "Views/QVRadialProgressButton.h"

#include "Device/QVDevice.h"
#include "Foundation/NSException.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UIStringDrawing.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIToolbar.h"

#include <QHash>

#include <any>
#include <map>
#include <mutex>
#include <set>
#include <typeinfo>

namespace {

using Compute = std::function<void(QVTheme &)>;

// Lazy handlers by class, then by property index. Themes live on the main thread; the lock only
// keeps a stray reader elsewhere from seeing a half-made table.
struct LazyTables {
  std::mutex mutex;
  std::map<QString, std::map<int, Compute>> byClass;
  std::set<QString> initialised;
};

LazyTables &lazyTables() {
  static LazyTables tables;
  return tables;
}

} // namespace

// One row per object property: its name, its type and where it is kept.
struct QVTheme::PropertyInfo {
  const std::type_info *type;
  std::any member; // Type QVTheme::*
  int index;
};

QVTheme::QVTheme() {
  declareClass(classIdentifier(), &QVTheme::initialize);
  m_headerTextColor = UIColor::darkGrayColor();
  m_contentTextColor = UIColor::blackColor();
  m_headerTextFontName = QStringLiteral("HelveticaNeue-Bold");
  m_jumpTextFontName = QStringLiteral("HelveticaNeue");
  m_toolbarButtonTitleShadowOffset = CGSizeMake(0, -1);
  m_segmentedControlTextShadowOffset = CGSizeMake(0, -1);
  m_tableViewCellSelectedColor = UIColor::colorWithRed(240.0 / 255.0, 232.0 / 255.0, 225.0 / 255.0, 1);
}

QVTheme::~QVTheme() = default;

void QVTheme::initialize() {
  installLazyAccessorForProperty(
      classIdentifier(), QStringLiteral("buttonTitleFont"),
      LazyHandler<UIFontPtr>([](const QVTheme &) { return UIFont::boldSystemFontOfSize(15); }));
}

void QVTheme::declareClass(const QString &classIdentifier, void (*initialize)()) {
  m_classChain.push_back(classIdentifier);
  LazyTables &tables = lazyTables();
  {
    std::lock_guard lock(tables.mutex);
    if (!tables.initialised.insert(classIdentifier).second) return;
  }
  if (initialize) initialize();
}

#define QV_THEME_DEFINE_SETTER(Type, name, setter, phoneOnly)                                                          \
  void QVTheme::setter(const Type &value) { m_##name = (phoneOnly && QVDeviceIsPadIdiom()) ? Type() : value; }
QV_THEME_OBJECT_PROPERTIES(QV_THEME_DEFINE_SETTER)
#undef QV_THEME_DEFINE_SETTER

const QHash<QString, QVTheme::PropertyInfo> &QVTheme::propertyTable() {
  static const QHash<QString, PropertyInfo> table = [] {
    QHash<QString, PropertyInfo> rows;
#define QV_THEME_ROW(Type, name, setter, phoneOnly)                                                                    \
  rows.insert(QStringLiteral(#name), {&typeid(Type), std::any(&QVTheme::m_##name), static_cast<int>(Property::name)});
    QV_THEME_OBJECT_PROPERTIES(QV_THEME_ROW)
#undef QV_THEME_ROW
    return rows;
  }();
  return table;
}

template <class T>
void QVTheme::installTyped(const QString &classIdentifier, const QString &property, LazyHandler<T> handler) {
  const auto it = propertyTable().constFind(property);
  // Only an object property of the handler's type can be lazy; the other checks of a run-time
  // installer (read-only, weak, missing backing field) cannot fail here.
  const bool found = it != propertyTable().constEnd() && *it->type == typeid(T);
  NSAssert(found, "Invalid parameter not satisfying: %s", "prop != NULL");
  const auto member = std::any_cast<T QVTheme::*>(it->member);
  Compute compute = [member, handler = std::move(handler)](QVTheme &theme) { theme.*member = handler(theme); };
  LazyTables &tables = lazyTables();
  std::lock_guard lock(tables.mutex);
  tables.byClass[classIdentifier][it->index] = std::move(compute);
}

void QVTheme::installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<UIColorPtr> handler) {
  installTyped(classIdentifier, property, std::move(handler));
}
void QVTheme::installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<UIFontPtr> handler) {
  installTyped(classIdentifier, property, std::move(handler));
}
void QVTheme::installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<UIImagePtr> handler) {
  installTyped(classIdentifier, property, std::move(handler));
}
void QVTheme::installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<QString> handler) {
  installTyped(classIdentifier, property, std::move(handler));
}

void QVTheme::computeLazy(Property property) const {
  Compute compute;
  {
    LazyTables &tables = lazyTables();
    std::lock_guard lock(tables.mutex);
    for (auto cls = m_classChain.rbegin(); cls != m_classChain.rend() && !compute; ++cls) {
      const auto table = tables.byClass.find(*cls);
      if (table == tables.byClass.end()) continue;
      if (const auto entry = table->second.find(static_cast<int>(property)); entry != table->second.end())
        compute = entry->second;
    }
  }
  // Themes are made shared and never const, so writing the computed value through the getter is
  // the lazy value's own store.
  if (compute) compute(const_cast<QVTheme &>(*this));
}

UIImagePtr QVTheme::bundleImage(const QString &name, NSInteger leftCap, NSInteger topCap) {
  const UIImagePtr image = UIImage::imageNamed(name);
  return image && leftCap >= 0 ? image->stretchableImageWithLeftCapWidth(leftCap, topCap) : image;
}

void QVTheme::installBundleImage(const QString &classIdentifier, const QString &property, const QString &name,
                                 NSInteger leftCap, NSInteger topCap, bool phoneOnly) {
  installLazyAccessorForProperty(classIdentifier, property, [name, leftCap, topCap, phoneOnly](const QVTheme &) {
    return phoneOnly && QVDeviceIsPadIdiom() ? UIImagePtr() : bundleImage(name, leftCap, topCap);
  });
}

void QVTheme::copyDictionaryValuesToFootnotes() {
  setFootnoteBackgroundCSSColor(dictionaryBackgroundCSSColor());
  setFootnoteForegroundCSSColor(dictionaryForegroundCSSColor());
  setFootnoteBackgroundColor(dictionaryBackgroundColor());
  setFootnoteForegroundColor(dictionaryForegroundColor());
}

void QVTheme::applySliderImages(const std::shared_ptr<UISlider> &slider, const QString &minimumTrack) {
  if (!slider) return;
  slider->setThumbImageForState(UIImage::imageNamed(QStringLiteral("UISliderHandle.png")), UIControlStateNormal);
  slider->setThumbImageForState(UIImage::imageNamed(QStringLiteral("UISliderHandleDown.png")),
                                UIControlStateHighlighted);
  slider->setMinimumTrackImageForState(bundleImage(minimumTrack, 4, 0), UIControlStateNormal);
  slider->setMaximumTrackImageForState(bundleImage(QStringLiteral("UISliderWhite.png"), 4, 0), UIControlStateNormal);
}

// Stylize operations.

void QVTheme::stylizeButton(const std::shared_ptr<UIButton> &button) const {
  if (!button) return;
  if (const UIFontPtr font = buttonTitleFont()) button->titleLabel()->setFont(font);
  button->setTitleColorForState(buttonTitleColor(), UIControlStateNormal);
  button->setTitleColorForState(buttonTitleColor(), UIControlStateHighlighted);
  button->setTitleColorForState(buttonTitleColorDisabled(), UIControlStateDisabled);
  button->setTitleShadowColorForState(buttonTitleShadowColor(), UIControlStateNormal);
  button->titleLabel()->setShadowOffset(buttonTitleShadowOffset());
  button->setBackgroundImageForState(buttonBackground(), UIControlStateNormal);
  button->setBackgroundImageForState(buttonBackgroundPressed(), UIControlStateHighlighted);
  button->setBackgroundImageForState(buttonBackgroundDisabled(), UIControlStateDisabled);
}

void QVTheme::stylizeToolbar(const std::shared_ptr<UIToolbar> &toolbar) const {
  if (!toolbar) return;
  const UIImagePtr bottom = toolbarBackgroundBottom();
  // Without a bottom image the main one serves every position, so a bottom bar shows it too.
  const UIToolbarPosition main = bottom ? UIToolbarPositionTop : UIToolbarPositionAny;
  toolbar->setBackgroundImageForToolbarPositionBarMetrics(toolbarBackground(), main, UIBarMetricsDefault);
  toolbar->setBackgroundImageForToolbarPositionBarMetrics(toolbarBackgroundMini(), main, UIBarMetricsCompact);
  if (!bottom) return;
  toolbar->setBackgroundImageForToolbarPositionBarMetrics(bottom, UIToolbarPositionBottom, UIBarMetricsDefault);
  toolbar->setBackgroundImageForToolbarPositionBarMetrics(toolbarBackgroundBottomMini(), UIToolbarPositionBottom,
                                                          UIBarMetricsCompact);
}

void QVTheme::stylizeToolbarButtonWith(UIButton &button, const UIFontPtr &font, const UIColorPtr &shadowColor,
                                       CGSize shadowOffset, const UIColorPtr &color, const UIColorPtr &disabledColor,
                                       const UIImagePtr &background, const UIImagePtr &backgroundMini,
                                       const UIImagePtr &pressed, const UIImagePtr &pressedMini,
                                       const UIImagePtr &disabled, const UIImagePtr &disabledMini) const {
  constexpr UIControlState M = QVThemeMiniControlState;
  constexpr UIControlState H = UIControlStateHighlighted, S = UIControlStateSelected, D = UIControlStateDisabled;
  if (font) button.titleLabel()->setFont(font);
  if (shadowColor) button.setTitleShadowColorForState(shadowColor, UIControlStateNormal);
  button.titleLabel()->setShadowOffset(shadowOffset);
  button.setTitleColorForState(color, UIControlStateNormal);
  button.setTitleColorForState(color, H);
  button.setBackgroundImageForState(background, UIControlStateNormal);
  button.setBackgroundImageForState(backgroundMini, M);
  button.setBackgroundImageForState(pressed, H);
  button.setBackgroundImageForState(pressedMini, M | H);
  button.setBackgroundImageForState(pressed, S);
  button.setBackgroundImageForState(pressedMini, M | S);
  // Selected and highlighted at once: a selected button being pressed again looks unpressed.
  button.setBackgroundImageForState(background, S | H);
  button.setBackgroundImageForState(backgroundMini, M | S | H);
  button.setTitleColorForState(disabledColor, D);
  button.setTitleColorForState(disabledColor, M | D);
  button.setBackgroundImageForState(disabled, D);
  button.setBackgroundImageForState(disabledMini, M | D);
}

void QVTheme::stylizeToolbarButton(const std::shared_ptr<UIButton> &button) const {
  if (!button) return;
  stylizeToolbarButtonWith(*button, toolbarButtonTitleFont(), toolbarButtonTitleShadowColor(),
                           toolbarButtonTitleShadowOffset(), toolbarButtonTitleColor(),
                           toolbarButtonTitleColorDisabled(), toolbarButtonBackground(), toolbarButtonBackgroundMini(),
                           toolbarButtonBackgroundPressed(), toolbarButtonBackgroundPressedMini(),
                           toolbarButtonBackgroundDisabled(), toolbarButtonBackgroundDisabledMini());
}

void QVTheme::stylizeToolbarButtonEditing(const std::shared_ptr<UIButton> &) const {}

void QVTheme::stylizeDeleteToolbarButton(const std::shared_ptr<UIButton> &button) const {
  if (!button) return;
  stylizeToolbarButtonWith(*button, toolbarDeleteButtonTitleFont(), toolbarDeleteButtonTitleShadowColor(),
                           toolbarDeleteButtonTitleShadowOffset(), toolbarDeleteButtonTitleColor(),
                           toolbarDeleteButtonTitleColorDisabled(), toolbarDeleteButtonBackground(),
                           toolbarDeleteButtonBackgroundMini(), toolbarDeleteButtonBackgroundPressed(),
                           toolbarDeleteButtonBackgroundPressedMini(), toolbarDeleteButtonBackgroundDisabled(),
                           toolbarDeleteButtonBackgroundDisabledMini());
}

namespace {

// Built in order and cut at the first nil, so a nil colour leaves the attributes empty.
QVariantMap titleAttributes(const UIColorPtr &color, CGSize shadowOffset) {
  if (!color) return {};
  return {
      {NSForegroundColorAttributeName, QVariant::fromValue(color)},
      {UITextAttributeTextShadowOffset, QVariant::fromValue(UIOffsetMake(shadowOffset.width, shadowOffset.height))}};
}

} // namespace

void QVTheme::stylizeBarButtonItemWith(UIBarButtonItem &item, const UIColorPtr &color, const UIColorPtr &disabledColor,
                                       CGSize shadowOffset, const UIImagePtr &background,
                                       const UIImagePtr &backgroundMini, const UIImagePtr &pressed,
                                       const UIImagePtr &pressedMini) const {
  const QVariantMap attributes = titleAttributes(color, shadowOffset);
  item.setTitleTextAttributesForState(attributes, UIControlStateNormal);
  item.setTitleTextAttributesForState(attributes, UIControlStateHighlighted);
  item.setTitleTextAttributesForState(titleAttributes(disabledColor, shadowOffset), UIControlStateDisabled);
  item.setBackgroundImageForStateBarMetrics(background, UIControlStateNormal, UIBarMetricsDefault);
  item.setBackgroundImageForStateBarMetrics(backgroundMini, UIControlStateNormal, UIBarMetricsCompact);
  item.setBackgroundImageForStateBarMetrics(pressed, UIControlStateHighlighted, UIBarMetricsDefault);
  item.setBackgroundImageForStateBarMetrics(pressedMini, UIControlStateHighlighted, UIBarMetricsCompact);
}

void QVTheme::stylizeBarButtonItem(const std::shared_ptr<UIBarButtonItem> &item) const {
  if (!item) return;
  stylizeBarButtonItemWith(*item, toolbarButtonTitleColor(), toolbarButtonTitleColorDisabled(),
                           toolbarButtonTitleShadowOffset(), toolbarButtonBackground(), toolbarButtonBackgroundMini(),
                           toolbarButtonBackgroundPressed(), toolbarButtonBackgroundPressedMini());
}

void QVTheme::stylizeBarButtonItemDelete(const std::shared_ptr<UIBarButtonItem> &item) const {
  if (!item) return;
  stylizeBarButtonItemWith(*item, toolbarDeleteButtonTitleColor(), toolbarDeleteButtonTitleColorDisabled(),
                           toolbarDeleteButtonTitleShadowOffset(), toolbarDeleteButtonBackground(),
                           toolbarDeleteButtonBackgroundMini(), toolbarDeleteButtonBackgroundPressed(),
                           toolbarDeleteButtonBackgroundPressedMini());
}

void QVTheme::stylizeBarButtonItemNamed(UIBarButtonItem &item, const QString &baseName) const {
  const auto image = [&](const QString &suffix) { return bundleImage(baseName + suffix, 5, 5); };
  item.setBackgroundImageForStateBarMetrics(image(QString()), UIControlStateNormal, UIBarMetricsDefault);
  item.setBackgroundImageForStateBarMetrics(image(QStringLiteral("-iPhone-Landscape")), UIControlStateNormal,
                                            UIBarMetricsCompact);
  item.setBackgroundImageForStateBarMetrics(image(QStringLiteral("-press")), UIControlStateHighlighted,
                                            UIBarMetricsDefault);
  item.setBackgroundImageForStateBarMetrics(image(QStringLiteral("-press-iPhone-Landscape")), UIControlStateHighlighted,
                                            UIBarMetricsCompact);
}

void QVTheme::stylizeBarButtonItemRed(const std::shared_ptr<UIBarButtonItem> &item) const {
  if (item) stylizeBarButtonItemNamed(*item, QStringLiteral("nav-button-delete"));
}

void QVTheme::stylizeBarButtonItemBlue(const std::shared_ptr<UIBarButtonItem> &item) const {
  if (item) stylizeBarButtonItemNamed(*item, QStringLiteral("nav-button-done"));
}

void QVTheme::stylizeSegmentedControl(const std::shared_ptr<UISegmentedControl> &control) const {
  if (!control || !QVSystemVersionAtLeast5_0()) return;
  constexpr UIControlState N = UIControlStateNormal, D = UIControlStateDisabled, S = UIControlStateSelected;
  const auto background = [&](const UIImagePtr &image, UIControlState state, UIBarMetrics metrics) {
    if (image) control->setBackgroundImageForStateBarMetrics(image, state, metrics);
  };
  const auto divider = [&](const UIImagePtr &image, UIControlState left, UIControlState right, UIBarMetrics metrics) {
    control->setDividerImageForLeftSegmentStateRightSegmentStateBarMetrics(image, left, right, metrics);
  };
  const UIImagePtr normal = segmentedControlBackground(), normalMini = segmentedControlBackgroundMini();
  background(normal, N, UIBarMetricsDefault);
  background(normal, D, UIBarMetricsDefault);
  background(normalMini, N, UIBarMetricsCompact);
  background(normalMini, D, UIBarMetricsCompact);
  background(segmentedControlBackgroundPressed(), S, UIBarMetricsDefault);
  background(segmentedControlBackgroundPressedMini(), S, UIBarMetricsCompact);
  if (const UIImagePtr image = segmentedControlDivider()) {
    divider(image, N, N, UIBarMetricsDefault);
    divider(image, D, D, UIBarMetricsDefault);
  }
  if (const UIImagePtr image = segmentedControlDividerMini()) {
    divider(image, N, N, UIBarMetricsCompact);
    divider(image, D, D, UIBarMetricsCompact);
  }
  // The pressed dividers are set even when nil, clearing what another theme left.
  divider(segmentedControlDividerLeftPressed(), S, N, UIBarMetricsDefault);
  divider(segmentedControlDividerLeftPressedMini(), S, N, UIBarMetricsCompact);
  divider(segmentedControlDividerRightPressed(), N, S, UIBarMetricsDefault);
  divider(segmentedControlDividerRightPressedMini(), N, S, UIBarMetricsCompact);

  const CGSize offset = segmentedControlTextShadowOffset();
  QVariantMap attributes{
      {UITextAttributeTextShadowOffset, QVariant::fromValue(UIOffsetMake(offset.width, offset.height))}};
  if (const UIColorPtr color = segmentedControlTextColor())
    attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(color));
  if (const UIColorPtr color = segmentedControlTextShadowColor())
    attributes.insert(UITextAttributeTextShadowColor, QVariant::fromValue(color));
  if (const UIFontPtr font = segmentedControlFont()) attributes.insert(NSFontAttributeName, QVariant::fromValue(font));
  control->setTitleTextAttributesForState(attributes, N);
  // The end segments' content adjustments the theme would reset to (0, 0) are the platform's own
  // zero defaults here: the landed control has no per-type adjustment.
}

void QVTheme::stylizeSwitch(const std::shared_ptr<UISwitch> &control) const {
  if (!control) return;
  // Before OS 5.0 the tint went through the switch's private setter; ours answers the public one.
  control->setOnTintColor(switchOnTintColor());
  control->setAlpha(switchAlpha() == 0 ? 1.0 : switchAlpha());
  if (!QVSystemVersionAtLeast5_0()) control->layer()->setShouldRasterize(true);
}

void QVTheme::stylizeSlider(const std::shared_ptr<UISlider> &slider) const {
  if (!slider) return;
  slider->setAlpha(sliderAlpha() == 0 ? 1.0 : sliderAlpha());
  if (!QVSystemVersionAtLeast5_0()) slider->layer()->setShouldRasterize(true);
}

void QVTheme::stylizeTableView(const std::shared_ptr<UITableView> &) const {}

void QVTheme::stylizeRadialProgressButtonWith(QVRadialProgressButton &button, const QString &well, const QString &image,
                                              const QString &selectedImage, const UIColorPtr &progress,
                                              const UIColorPtr &empty, const UIColorPtr &selected) {
  button.setBackgroundImageForState(UIImage::imageNamed(well), UIControlStateNormal);
  button.setImageForState(UIImage::imageNamed(image), UIControlStateNormal);
  button.setImageForState(selectedImage.isEmpty() ? nullptr : UIImage::imageNamed(selectedImage),
                          UIControlStateSelected);
  button.setProgressColor(progress);
  button.setEmptyProgressColor(empty);
  button.setSelectedProgressColor(selected);
}

void QVTheme::stylizeRadialProgressButton(const std::shared_ptr<QVRadialProgressButton> &button) const {
  if (!button) return;
  stylizeRadialProgressButtonWith(
      *button, QStringLiteral("download-progress-well-gray"), QStringLiteral("download-progress-button-pause-gray"),
      QStringLiteral("download-progress-button-paused-gray"), UIColor::colorWithWhite(122 / 255.0, 1),
      UIColor::colorWithWhite(1, 1), UIColor::colorWithWhite(194 / 255.0, 1));
  button->setAdjustsImageWhenHighlighted(true);
}

void QVTheme::stylizeTableViewCell(const std::shared_ptr<UITableViewCell> &cell) const {
  if (!cell) return;
  const auto &label = cell->textLabel();
  label->setFont(buttonTitleFont());
  label->setTextColor(buttonTitleColor());
  label->setShadowOffset(buttonTitleShadowOffset());
  label->setShadowColor(buttonTitleShadowColor());
  if (const UIImagePtr background = buttonBackground()) {
    cell->setBackgroundView(std::make_shared<UIImageView>(background));
    label->setBackgroundColor(UIColor::clearColor());
  }
}

void QVTheme::stylizePopover(const std::shared_ptr<QVPopoverView> &popover) const {
  if (popover) popover->setTemplateName(popoverTemplateName());
}

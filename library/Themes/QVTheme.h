#pragma once
// The kit's theme: the colours, fonts, images and few numbers with which the kit's screens and
// controls are drawn, and the stylize operations that apply them to a control handed in (the
// theme never looks for controls itself).
//
// A theme class sets plain values in its constructor and declares its images and fonts as lazy
// values: a per-class table of handlers, filled once when the class is first used, computes a
// value at its first read and keeps it. A value set before the first read wins; setting nil makes
// the next read compute it again. A class's handler replaces its base's for that class (and its
// own subclasses) only.
//
// "Mini" is the landscape phone: bar metrics 1 for bars and bar items, and for buttons inside a
// toolbar the control state with all the application bits (16 to 23) set.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class UIBarButtonItem;
class UIButton;
class UISegmentedControl;
class UISlider;
class UISwitch;
class UITableView;
class UITableViewCell;
class UIToolbar;

class QVPopoverView;
class QVRadialProgressButton;
class QVTheme;
using QVThemePtr = std::shared_ptr<QVTheme>;

// The control state a toolbar button reports while it sits in a mini bar.
inline constexpr UIControlState QVThemeMiniControlState = UIControlStateApplication;

// The object values, in declaration order: type, getter, setter, and whether the setter stores nil
// on the pad idiom (the toolbar Mini images that only a phone in landscape shows).
#define QV_THEME_OBJECT_PROPERTIES(X)                                                                                  \
  X(UIColorPtr, headerTextColor, setHeaderTextColor, false)                                                            \
  X(UIColorPtr, headerTextColorDimmed, setHeaderTextColorDimmed, false)                                                \
  X(UIColorPtr, contentBackgroundColor, setContentBackgroundColor, false)                                              \
  X(UIColorPtr, contentTextColor, setContentTextColor, false)                                                          \
  X(UIColorPtr, pageCurlBackPageColor, setPageCurlBackPageColor, false)                                                \
  X(QString, headerTextFontName, setHeaderTextFontName, false)                                                         \
  X(QString, jumpTextFontName, setJumpTextFontName, false)                                                             \
  X(UIFontPtr, buttonTitleFont, setButtonTitleFont, false)                                                             \
  X(UIColorPtr, buttonTitleShadowColor, setButtonTitleShadowColor, false)                                              \
  X(UIColorPtr, buttonTitleColor, setButtonTitleColor, false)                                                          \
  X(UIColorPtr, buttonTitleColorDisabled, setButtonTitleColorDisabled, false)                                          \
  X(UIImagePtr, buttonBackground, setButtonBackground, false)                                                          \
  X(UIImagePtr, buttonBackgroundPressed, setButtonBackgroundPressed, false)                                            \
  X(UIImagePtr, buttonBackgroundDisabled, setButtonBackgroundDisabled, false)                                          \
  X(UIImagePtr, toolbarBackground, setToolbarBackground, false)                                                        \
  X(UIImagePtr, toolbarBackgroundBottom, setToolbarBackgroundBottom, false)                                            \
  X(UIImagePtr, toolbarBackgroundMini, setToolbarBackgroundMini, true)                                                 \
  X(UIImagePtr, toolbarBackgroundBottomMini, setToolbarBackgroundBottomMini, true)                                     \
  X(UIFontPtr, toolbarButtonTitleFont, setToolbarButtonTitleFont, false)                                               \
  X(UIColorPtr, toolbarButtonTitleColor, setToolbarButtonTitleColor, false)                                            \
  X(UIColorPtr, toolbarButtonTitleColorDisabled, setToolbarButtonTitleColorDisabled, false)                            \
  X(UIColorPtr, toolbarButtonTitleShadowColor, setToolbarButtonTitleShadowColor, false)                                \
  X(UIImagePtr, toolbarButtonBackground, setToolbarButtonBackground, false)                                            \
  X(UIImagePtr, toolbarButtonBackgroundMini, setToolbarButtonBackgroundMini, true)                                     \
  X(UIImagePtr, toolbarButtonBackgroundPressed, setToolbarButtonBackgroundPressed, false)                              \
  X(UIImagePtr, toolbarButtonBackgroundPressedMini, setToolbarButtonBackgroundPressedMini, true)                       \
  X(UIImagePtr, toolbarButtonBackgroundDisabled, setToolbarButtonBackgroundDisabled, false)                            \
  X(UIImagePtr, toolbarButtonBackgroundDisabledMini, setToolbarButtonBackgroundDisabledMini, true)                     \
  X(UIFontPtr, toolbarDeleteButtonTitleFont, setToolbarDeleteButtonTitleFont, false)                                   \
  X(UIColorPtr, toolbarDeleteButtonTitleColor, setToolbarDeleteButtonTitleColor, false)                                \
  X(UIColorPtr, toolbarDeleteButtonTitleColorDisabled, setToolbarDeleteButtonTitleColorDisabled, false)                \
  X(UIColorPtr, toolbarDeleteButtonTitleShadowColor, setToolbarDeleteButtonTitleShadowColor, false)                    \
  X(UIImagePtr, toolbarDeleteButtonBackground, setToolbarDeleteButtonBackground, false)                                \
  X(UIImagePtr, toolbarDeleteButtonBackgroundMini, setToolbarDeleteButtonBackgroundMini, false)                        \
  X(UIImagePtr, toolbarDeleteButtonBackgroundPressed, setToolbarDeleteButtonBackgroundPressed, false)                  \
  X(UIImagePtr, toolbarDeleteButtonBackgroundPressedMini, setToolbarDeleteButtonBackgroundPressedMini, false)          \
  X(UIImagePtr, toolbarDeleteButtonBackgroundDisabled, setToolbarDeleteButtonBackgroundDisabled, false)                \
  X(UIImagePtr, toolbarDeleteButtonBackgroundDisabledMini, setToolbarDeleteButtonBackgroundDisabledMini, false)        \
  X(QString, popoverTemplateName, setPopoverTemplateName, false)                                                       \
  X(QString, dictionaryBackgroundCSSColor, setDictionaryBackgroundCSSColor, false)                                     \
  X(QString, dictionaryForegroundCSSColor, setDictionaryForegroundCSSColor, false)                                     \
  X(QString, dictionaryPronunciationCSSColor, setDictionaryPronunciationCSSColor, false)                               \
  X(UIColorPtr, dictionaryBackgroundColor, setDictionaryBackgroundColor, false)                                        \
  X(UIColorPtr, dictionaryForegroundColor, setDictionaryForegroundColor, false)                                        \
  X(QString, footnoteBackgroundCSSColor, setFootnoteBackgroundCSSColor, false)                                         \
  X(QString, footnoteForegroundCSSColor, setFootnoteForegroundCSSColor, false)                                         \
  X(UIColorPtr, footnoteBackgroundColor, setFootnoteBackgroundColor, false)                                            \
  X(UIColorPtr, footnoteForegroundColor, setFootnoteForegroundColor, false)                                            \
  X(UIFontPtr, segmentedControlFont, setSegmentedControlFont, false)                                                   \
  X(UIColorPtr, segmentedControlTextColor, setSegmentedControlTextColor, false)                                        \
  X(UIColorPtr, segmentedControlTextShadowColor, setSegmentedControlTextShadowColor, false)                            \
  X(UIImagePtr, segmentedControlBackground, setSegmentedControlBackground, false)                                      \
  X(UIImagePtr, segmentedControlBackgroundMini, setSegmentedControlBackgroundMini, false)                              \
  X(UIImagePtr, segmentedControlBackgroundPressed, setSegmentedControlBackgroundPressed, false)                        \
  X(UIImagePtr, segmentedControlBackgroundPressedMini, setSegmentedControlBackgroundPressedMini, false)                \
  X(UIImagePtr, segmentedControlDivider, setSegmentedControlDivider, false)                                            \
  X(UIImagePtr, segmentedControlDividerMini, setSegmentedControlDividerMini, false)                                    \
  X(UIImagePtr, segmentedControlDividerLeftPressed, setSegmentedControlDividerLeftPressed, false)                      \
  X(UIImagePtr, segmentedControlDividerLeftPressedMini, setSegmentedControlDividerLeftPressedMini, false)              \
  X(UIImagePtr, segmentedControlDividerRightPressed, setSegmentedControlDividerRightPressed, false)                    \
  X(UIImagePtr, segmentedControlDividerRightPressedMini, setSegmentedControlDividerRightPressedMini, false)            \
  X(UIColorPtr, switchOnTintColor, setSwitchOnTintColor, false)                                                        \
  X(UIColorPtr, tableViewCellSelectedColor, setTableViewCellSelectedColor, false)

// The plain values: type, getter, setter.
#define QV_THEME_VALUE_PROPERTIES(X)                                                                                   \
  X(CGSize, buttonTitleShadowOffset, setButtonTitleShadowOffset)                                                       \
  X(CGSize, toolbarButtonTitleShadowOffset, setToolbarButtonTitleShadowOffset)                                         \
  X(CGSize, toolbarDeleteButtonTitleShadowOffset, setToolbarDeleteButtonTitleShadowOffset)                             \
  X(CGSize, segmentedControlTextShadowOffset, setSegmentedControlTextShadowOffset)                                     \
  X(float, switchAlpha, setSwitchAlpha)                                                                                \
  X(float, sliderAlpha, setSliderAlpha)                                                                                \
  X(std::int32_t, textHighlightType, setTextHighlightType)

class QVTheme {
public:
  template <class T> using LazyHandler = std::function<T(const QVTheme &theme)>;

  QVTheme();
  virtual ~QVTheme();
  QVTheme(const QVTheme &) = delete;
  QVTheme &operator=(const QVTheme &) = delete;

  // The class's name.
  static QString classIdentifier() { return QStringLiteral("QVTheme"); }
  // The name of the theme's own class (the last theme class that declared itself).
  QString identifier() const { return m_classChain.back(); }
  // Exactly of that class, not of a subclass of it.
  bool isTheme(const QString &classIdentifier) const { return identifier() == classIdentifier; }
  template <class Theme> bool isTheme() const { return isTheme(Theme::classIdentifier()); }
  // Only the night theme answers true.
  virtual bool isNight() const { return false; }

  // Makes the named object property of the class lazy, computed by the handler. The property must
  // exist with the handler's type (an assertion failure otherwise). Called from the class's
  // initialiser; a later call for the same class and property replaces the handler.
  static void installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<UIColorPtr> handler);
  static void installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<UIFontPtr> handler);
  static void installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<UIImagePtr> handler);
  static void installLazyAccessorForProperty(const QString &classIdentifier, const QString &property,
                                             LazyHandler<QString> handler);

#define QV_THEME_DECLARE_OBJECT(Type, name, setter, phoneOnly)                                                         \
  Type name() const { return lazyValue(m_##name, Property::name); }                                                    \
  void setter(const Type &value);
  QV_THEME_OBJECT_PROPERTIES(QV_THEME_DECLARE_OBJECT)
#undef QV_THEME_DECLARE_OBJECT
#define QV_THEME_DECLARE_VALUE(Type, name, setter)                                                                     \
  Type name() const { return m_##name; }                                                                               \
  void setter(Type value) { m_##name = value; }
  QV_THEME_VALUE_PROPERTIES(QV_THEME_DECLARE_VALUE)
#undef QV_THEME_DECLARE_VALUE

  // Each applies the theme's values to the control given; a null control is left alone.
  virtual void stylizeButton(const std::shared_ptr<UIButton> &button) const;
  virtual void stylizeToolbar(const std::shared_ptr<UIToolbar> &toolbar) const;
  virtual void stylizeToolbarButton(const std::shared_ptr<UIButton> &button) const;
  // Nothing in the base.
  virtual void stylizeToolbarButtonEditing(const std::shared_ptr<UIButton> &button) const;
  virtual void stylizeDeleteToolbarButton(const std::shared_ptr<UIButton> &button) const;
  virtual void stylizeBarButtonItem(const std::shared_ptr<UIBarButtonItem> &item) const;
  virtual void stylizeBarButtonItemDelete(const std::shared_ptr<UIBarButtonItem> &item) const;
  virtual void stylizeBarButtonItemRed(const std::shared_ptr<UIBarButtonItem> &item) const;
  virtual void stylizeBarButtonItemBlue(const std::shared_ptr<UIBarButtonItem> &item) const;
  virtual void stylizeSegmentedControl(const std::shared_ptr<UISegmentedControl> &control) const;
  virtual void stylizeSwitch(const std::shared_ptr<UISwitch> &control) const;
  virtual void stylizeSlider(const std::shared_ptr<UISlider> &slider) const;
  // Nothing in the base.
  virtual void stylizeTableView(const std::shared_ptr<UITableView> &tableView) const;
  virtual void stylizeTableViewCell(const std::shared_ptr<UITableViewCell> &cell) const;
  // The gray well with pause and paused images; the image darkens while highlighted.
  virtual void stylizeRadialProgressButton(const std::shared_ptr<QVRadialProgressButton> &button) const;
  // The popover's template name, nothing else.
  virtual void stylizePopover(const std::shared_ptr<QVPopoverView> &popover) const;

protected:
  // Images by name (an empty selected name clears the selected image) and the three colours.
  static void stylizeRadialProgressButtonWith(QVRadialProgressButton &button, const QString &well, const QString &image,
                                              const QString &selectedImage, const UIColorPtr &progress,
                                              const UIColorPtr &empty, const UIColorPtr &selected);
  // Each theme class calls this first in its constructor: records the class as the theme's own and
  // runs `initialize` (which installs the class's lazy values) the first time the class is used.
  void declareClass(const QString &classIdentifier, void (*initialize)());

  // Makes the property a lazy image of the bundle, stretchable with those caps when given; a
  // phone-only image is nil on the pad idiom.
  static void installBundleImage(const QString &classIdentifier, const QString &property, const QString &name,
                                 NSInteger leftCap = -1, NSInteger topCap = -1, bool phoneOnly = false);
  // An image of the bundle, stretchable with those caps.
  static UIImagePtr bundleImage(const QString &name, NSInteger leftCap, NSInteger topCap);
  // The footnote values become the dictionary's: background and foreground CSS colours and colours.
  void copyDictionaryValuesToFootnotes();
  // The slider images of the light themes: grey knobs, the given minimum track, a white maximum one.
  static void applySliderImages(const std::shared_ptr<UISlider> &slider, const QString &minimumTrack);

private:
  enum class Property : int {
#define QV_THEME_ENUM(Type, name, setter, phoneOnly) name,
    QV_THEME_OBJECT_PROPERTIES(QV_THEME_ENUM)
#undef QV_THEME_ENUM
  };
  struct PropertyInfo;
  static void initialize();
  static const QHash<QString, PropertyInfo> &propertyTable();
  template <class T>
  static void installTyped(const QString &classIdentifier, const QString &property, LazyHandler<T> handler);
  // Runs the handler of the nearest class in the theme's chain that has one into the field.
  void computeLazy(Property property) const;
  template <class T> T lazyValue(T &field, Property property) const {
    if (isNil(field)) computeLazy(property);
    return field;
  }
  static bool isNil(const QString &value) { return value.isNull(); }
  template <class T> static bool isNil(const std::shared_ptr<T> &value) { return !value; }

  void stylizeToolbarButtonWith(UIButton &button, const UIFontPtr &font, const UIColorPtr &shadowColor,
                                CGSize shadowOffset, const UIColorPtr &color, const UIColorPtr &disabledColor,
                                const UIImagePtr &background, const UIImagePtr &backgroundMini,
                                const UIImagePtr &pressed, const UIImagePtr &pressedMini, const UIImagePtr &disabled,
                                const UIImagePtr &disabledMini) const;
  void stylizeBarButtonItemWith(UIBarButtonItem &item, const UIColorPtr &color, const UIColorPtr &disabledColor,
                                CGSize shadowOffset, const UIImagePtr &background, const UIImagePtr &backgroundMini,
                                const UIImagePtr &pressed, const UIImagePtr &pressedMini) const;
  void stylizeBarButtonItemNamed(UIBarButtonItem &item, const QString &baseName) const;

  std::vector<QString> m_classChain;
#define QV_THEME_OBJECT_FIELD(Type, name, setter, phoneOnly) Type m_##name;
  QV_THEME_OBJECT_PROPERTIES(QV_THEME_OBJECT_FIELD)
#undef QV_THEME_OBJECT_FIELD
#define QV_THEME_VALUE_FIELD(Type, name, setter) Type m_##name{};
  QV_THEME_VALUE_PROPERTIES(QV_THEME_VALUE_FIELD)
#undef QV_THEME_VALUE_FIELD
};

#include "Themes/QVThemeBlack.h"

#include "Device/QVDevice.h"
#include "UIKit/UIToolbar.h"

QVThemeBlack::QVThemeBlack() {
  declareClass(classIdentifier(), &QVThemeBlack::initialize);
  // The footnote values keep the gray theme's copies, taken before these changes.
  setToolbarButtonTitleColor(UIColor::whiteColor());
  setDictionaryBackgroundCSSColor(QStringLiteral("#f4f4f4"));
  setDictionaryBackgroundColor(QVDeviceIsPadIdiom() ? UIColor::clearColor()
                                                    : UIColor::colorWithWhite(244.0 / 255.0, 1));
}

void QVThemeBlack::initialize() {
  const QString cls = classIdentifier();
  // Segmented controls keep the platform's look.
  const LazyHandler<UIImagePtr> none = [](const QVTheme &) { return UIImagePtr(); };
  for (const char *name :
       {"segmentedControlBackground", "segmentedControlBackgroundMini", "segmentedControlBackgroundPressed",
        "segmentedControlBackgroundPressedMini", "segmentedControlDivider", "segmentedControlDividerMini"})
    installLazyAccessorForProperty(cls, QString::fromLatin1(name), none);
  installBundleImage(cls, QStringLiteral("toolbarBackground"),
                     QStringLiteral("UIButtonBlackTranslucentBackgroundTop.png"));
  installBundleImage(cls, QStringLiteral("toolbarBackgroundBottom"),
                     QStringLiteral("UIButtonBarBlackTranslucentBackground.png"));
  installBundleImage(cls, QStringLiteral("toolbarBackgroundMini"),
                     QStringLiteral("UINavigationBarMiniBlackTranslucentBackground.png"));
  installBundleImage(cls, QStringLiteral("toolbarBackgroundBottomMini"),
                     QStringLiteral("UIButtonBarMiniBlackTranslucentBackground.png"));
  installBundleImage(cls, QStringLiteral("toolbarButtonBackground"),
                     QStringLiteral("UINavigationBarBlackTranslucentButton.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundPressed"),
                     QStringLiteral("UINavigationBarBlackTranslucentButtonPressed.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundMini"),
                     QStringLiteral("UINavigationBarMiniBlackTranslucentButton.png"), 5, 5, true);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundPressedMini"),
                     QStringLiteral("UINavigationBarMiniBlackTranslucentButtonPressed.png"), 5, 5, true);
}

void QVThemeBlack::stylizeToolbar(const std::shared_ptr<UIToolbar> &toolbar) const {
  if (toolbar) toolbar->setBarStyle(UIBarStyleBlackTranslucent);
  QVThemeGray::stylizeToolbar(toolbar);
}

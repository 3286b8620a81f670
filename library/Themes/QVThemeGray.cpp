#include "Themes/QVThemeGray.h"

#include "Device/QVDevice.h"
#include "UIKit/UITableView.h"

QVThemeGray::QVThemeGray() {
  declareClass(classIdentifier(), &QVThemeGray::initialize);
  setButtonTitleColor(UIColor::colorWithWhite(76.0 / 255.0, 1));
  setToolbarButtonTitleShadowOffset(CGSizeMake(0, 0));
  setToolbarButtonTitleColor(buttonTitleColor());
  setPopoverTemplateName(QStringLiteral("Gray"));
  setDictionaryBackgroundCSSColor(QStringLiteral("#f1f1f1"));
  setDictionaryForegroundCSSColor(QStringLiteral("black"));
  setDictionaryPronunciationCSSColor(QStringLiteral("inherit"));
  setDictionaryBackgroundColor(UIColor::colorWithWhite(241.0 / 255.0, 1));
  setDictionaryForegroundColor(UIColor::blackColor());
  copyDictionaryValuesToFootnotes();
  setSwitchOnTintColor(UIColor::colorWithWhite(71.0 / 255.0, 1));
  setTableViewCellSelectedColor(UIColor::colorWithWhite(232.0 / 255.0, 1));
  setTextHighlightType(1);
}

void QVThemeGray::initialize() {
  const QString cls = classIdentifier();
  installBundleImage(cls, QStringLiteral("toolbarButtonBackground"), QStringLiteral("topbar-button-PDF.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundPressed"),
                     QStringLiteral("topbar-button-press-PDF.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundMini"),
                     QStringLiteral("topbar-button-PDF-iPhone-Landscape.png"), 5, 5, true);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundPressedMini"),
                     QStringLiteral("topbar-button-press-PDF-iPhone-Landscape.png"), 5, 5, true);
  installBundleImage(cls, QStringLiteral("buttonBackground"), QStringLiteral("whitepopoverbutton-pdf.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("buttonBackgroundPressed"), QStringLiteral("whitepopoverbutton-pdf-press.png"),
                     5, 5);
  installBundleImage(cls, QStringLiteral("toolbarBackground"), QStringLiteral("topbar-PDF.png"));
  installBundleImage(cls, QStringLiteral("toolbarBackgroundBottom"), QStringLiteral("bottombar-PDF.png"));
  installBundleImage(cls, QStringLiteral("toolbarBackgroundMini"), QStringLiteral("topbar-landscape-PDF-iPhone.png"));
  installBundleImage(cls, QStringLiteral("toolbarBackgroundBottomMini"),
                     QStringLiteral("bottombar-PDF-iPhone-Landscape.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlBackground"), QStringLiteral("topbar-button-PDF.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlBackgroundMini"),
                     QStringLiteral("topbar-button-PDF-iPhone-Landscape.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlBackgroundPressed"),
                     QStringLiteral("topbar-button-press-PDF.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlBackgroundPressedMini"),
                     QStringLiteral("topbar-button-press-PDF-iPhone-Landscape.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlDivider"), QStringLiteral("topbar-button-divider-PDF.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlDividerMini"),
                     QStringLiteral("topbar-button-divider-landscape-PDF-iphone.png"));
  const LazyHandler<UIFontPtr> bold12 = [](const QVTheme &) { return UIFont::boldSystemFontOfSize(12); };
  installLazyAccessorForProperty(cls, QStringLiteral("toolbarButtonTitleFont"), bold12);
  installLazyAccessorForProperty(cls, QStringLiteral("toolbarDeleteButtonTitleFont"), bold12);
}

void QVThemeGray::stylizeTableView(const std::shared_ptr<UITableView> &tableView) const {
  if (!tableView) return;
  tableView->setBackgroundColor(UIColor::colorWithWhite(244.0 / 255.0, 1));
  tableView->setSeparatorColor(UIColor::colorWithWhite(0.271111, 0.2));
}

void QVThemeGray::stylizeSlider(const std::shared_ptr<UISlider> &slider) const {
  QVTheme::stylizeSlider(slider);
  applySliderImages(slider, QStringLiteral("UISliderGrey.png"));
}

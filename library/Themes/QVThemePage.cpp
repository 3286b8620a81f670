#include "Themes/QVThemePage.h"
#include "Views/UIColor+QVAdditions.h"

#include "Views/QVRadialProgressButton.h"

#include "Device/QVDevice.h"
#include "UIKit/UITableView.h"

QVThemePage::QVThemePage() {
  declareClass(classIdentifier(), &QVThemePage::initialize);
  setHeaderTextColor(QV::colorWithRGB(94, 61, 34));
  setHeaderTextColorDimmed(QV::colorWithRGB(94, 61, 34, 0.6));
  setContentBackgroundColor(UIColor::colorWithWhite(248.0 / 255.0, 1));
  setContentTextColor(UIColor::blackColor());
  setPageCurlBackPageColor(UIColor::colorWithWhite(0.7, 1));
  setButtonTitleColor(QV::colorWithRGB(112, 79, 50));
  setButtonTitleColorDisabled(QV::colorWithRGB(112, 79, 50, 0.5));
  setToolbarButtonTitleColor(QV::colorWithRGB(81, 53, 30));
  setToolbarButtonTitleColorDisabled(QV::colorWithRGB(81, 53, 30, 0.5));
  setToolbarButtonTitleShadowColor(UIColor::clearColor());
  setToolbarButtonTitleShadowOffset(CGSizeMake(0, 0));
  setToolbarDeleteButtonTitleColor(UIColor::colorWithRed(0.69, 0, 0.15, 1));
  setToolbarDeleteButtonTitleColorDisabled(UIColor::colorWithRed(0.69, 0, 0.15, 0.5));
  setToolbarDeleteButtonTitleShadowColor(UIColor::clearColor());
  setToolbarDeleteButtonTitleShadowOffset(CGSizeMake(0, 0));
  setPopoverTemplateName(QStringLiteral("Cream"));
  setDictionaryBackgroundCSSColor(QStringLiteral("#f1eee5"));
  setDictionaryForegroundCSSColor(QStringLiteral("#573920"));
  setDictionaryPronunciationCSSColor(QStringLiteral("inherit"));
  setDictionaryBackgroundColor(QV::colorWithRGB(241, 238, 229));
  setDictionaryForegroundColor(QV::colorWithRGB(87, 57, 32));
  copyDictionaryValuesToFootnotes();
  setSegmentedControlTextColor(headerTextColor());
  setSegmentedControlTextShadowColor(nullptr);
  setSegmentedControlTextShadowOffset(CGSizeMake(0, 0));
  setSwitchOnTintColor(UIColor::colorWithRed(109.0 / 255.0, 0.293333, 34.0 / 255.0, 1));
}

void QVThemePage::initialize() {
  const QString cls = classIdentifier();
  installBundleImage(cls, QStringLiteral("buttonBackground"), QStringLiteral("whitepopoverbutton.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("buttonBackgroundPressed"), QStringLiteral("whitepopoverbutton-press.png"), 5,
                     5);
  installLazyAccessorForProperty(cls, QStringLiteral("buttonBackgroundDisabled"),
                                 [](const QVTheme &theme) { return theme.buttonBackground(); });
  installBundleImage(cls, QStringLiteral("toolbarButtonBackground"), QStringLiteral("book-navbutton-normal.png"), 6, 6);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundPressed"), QStringLiteral("book-navbutton-press.png"),
                     5, 6);
  installLazyAccessorForProperty(cls, QStringLiteral("toolbarButtonBackgroundPressedMini"), [](const QVTheme &theme) {
    return QVDeviceIsPadIdiom() ? UIImagePtr() : theme.toolbarButtonBackgroundPressed();
  });
  installBundleImage(cls, QStringLiteral("toolbarDeleteButtonBackground"), QStringLiteral("book-navbutton-delete"), 5,
                     5);
  installBundleImage(cls, QStringLiteral("toolbarDeleteButtonBackgroundPressed"),
                     QStringLiteral("book-navbutton-delete-pressed"), 5, 5);
  installBundleImage(cls, QStringLiteral("segmentedControlBackground"),
                     QStringLiteral("book_button_library_background.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlBackgroundPressed"),
                     QStringLiteral("booknav-button-press.png"));
  installBundleImage(cls, QStringLiteral("segmentedControlDivider"),
                     QStringLiteral("toc_bookmarks_switch_separator.png"));
  const LazyHandler<UIFontPtr> bold12 = [](const QVTheme &) { return UIFont::boldSystemFontOfSize(12); };
  installLazyAccessorForProperty(cls, QStringLiteral("toolbarButtonTitleFont"), bold12);
  installLazyAccessorForProperty(cls, QStringLiteral("toolbarDeleteButtonTitleFont"), bold12);
  installLazyAccessorForProperty(cls, QStringLiteral("segmentedControlFont"), [](const QVTheme &) {
    return UIFont::boldSystemFontOfSize(QVDeviceIsPadIdiom() ? 12 : 11);
  });
}

void QVThemePage::stylizeTableView(const std::shared_ptr<UITableView> &tableView) const {
  if (!tableView) return;
  tableView->setBackgroundColor(QV::colorWithRGB(246, 244, 239));
  tableView->setSeparatorColor(UIColor::colorWithRed(94.0 / 255.0, 0.271111, 0.155556, 0.2));
}

void QVThemePage::stylizeSlider(const std::shared_ptr<UISlider> &slider) const {
  QVTheme::stylizeSlider(slider);
  applySliderImages(slider, QStringLiteral("UISliderBrown.png"));
}

void QVThemePage::stylizeRadialProgressButton(const std::shared_ptr<QVRadialProgressButton> &button) const {
  if (!button) return;
  stylizeRadialProgressButtonWith(
      *button, QStringLiteral("download-progress-well-beige"), QStringLiteral("download-progress-button-beige"),
      QString(), QV::colorWithRGB(130, 99, 74), QV::colorWithRGB(253, 252, 250), QV::colorWithRGB(181, 168, 158));
}

#include "Themes/QVThemePageNight.h"

#include "Device/QVDevice.h"
#include "UIKit/UITableView.h"

namespace {
UIColorPtr white(CGFloat level, CGFloat alpha = 1) { return UIColor::colorWithWhite(level, alpha); }
} // namespace

QVThemePageNight::QVThemePageNight() {
  declareClass(classIdentifier(), &QVThemePageNight::initialize);
  setHeaderTextFontName(QStringLiteral("Helvetica-Bold"));
  setJumpTextFontName(QStringLiteral("Helvetica-Bold"));
  setButtonTitleColor(white(1));
  setButtonTitleShadowColor(white(0, 0.6));
  setButtonTitleShadowOffset(CGSizeMake(0, -1));
  setHeaderTextColor(white(128 / 255.0));
  setHeaderTextColorDimmed(white(128 / 255.0, 0.859375));
  setContentBackgroundColor(UIColor::blackColor());
  setContentTextColor(white(1));
  setPageCurlBackPageColor(white(0));
  setPopoverTemplateName(QStringLiteral("Night"));
  setDictionaryBackgroundCSSColor(QStringLiteral("#333333"));
  setDictionaryForegroundCSSColor(QStringLiteral("white"));
  setDictionaryPronunciationCSSColor(QStringLiteral("#d6d6d6"));
  setDictionaryBackgroundColor(white(0.2));
  setDictionaryForegroundColor(UIColor::whiteColor());
  copyDictionaryValuesToFootnotes();
  setSegmentedControlTextColor(white(0.6));
  setSegmentedControlTextShadowColor(nullptr);
  setSegmentedControlTextShadowOffset(CGSizeMake(0, 0));
  setTableViewCellSelectedColor(white(100 / 255.0));
  setToolbarButtonTitleColor(white(0.6));
  setToolbarButtonTitleShadowOffset(buttonTitleShadowOffset());
  setToolbarButtonTitleShadowColor(buttonTitleShadowColor());
  setToolbarDeleteButtonTitleColor(UIColor::colorWithRed(0.59, 0.41, 0.41, 1));
  setToolbarDeleteButtonTitleColorDisabled(UIColor::colorWithRed(0.59, 0.41, 0.41, 0.5));
  setToolbarDeleteButtonTitleShadowOffset(CGSizeMake(0, 0));
  setToolbarDeleteButtonTitleShadowColor(UIColor::clearColor());
  setTextHighlightType(2);
}

void QVThemePageNight::initialize() {
  const QString cls = classIdentifier();
  installBundleImage(cls, QStringLiteral("buttonBackground"), QStringLiteral("nightpopoverbutton.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("buttonBackgroundPressed"), QStringLiteral("nightpopoverbutton-press.png"), 5,
                     5);
  installBundleImage(cls, QStringLiteral("segmentedControlBackground"),
                     QStringLiteral("book-segmented-normal-night.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("segmentedControlBackgroundPressed"),
                     QStringLiteral("book-segmented-press-night.png"), 5, 5);
  installBundleImage(cls, QStringLiteral("segmentedControlDivider"),
                     QStringLiteral("book-segmented-separator-night.png"));
  installBundleImage(cls, QStringLiteral("toolbarButtonBackground"), QStringLiteral("book-navbutton-normal-night.png"),
                     6, 6);
  installBundleImage(cls, QStringLiteral("toolbarButtonBackgroundPressed"),
                     QStringLiteral("book-navbutton-press-night.png"), 5, 6);
  installBundleImage(cls, QStringLiteral("toolbarDeleteButtonBackground"),
                     QStringLiteral("book-navbutton-delete-night-mode"), 5, 5);
  installBundleImage(cls, QStringLiteral("toolbarDeleteButtonBackgroundPressed"),
                     QStringLiteral("book-navbutton-delete-pressed-night-mode"), 5, 5);
  // The Mini images are the theme's own full-size ones on a phone, none on a pad.
  installLazyAccessorForProperty(cls, QStringLiteral("toolbarButtonBackgroundMini"), [](const QVTheme &theme) {
    return QVDeviceIsPadIdiom() ? UIImagePtr() : theme.toolbarButtonBackground();
  });
  installLazyAccessorForProperty(cls, QStringLiteral("toolbarButtonBackgroundPressedMini"), [](const QVTheme &theme) {
    return QVDeviceIsPadIdiom() ? UIImagePtr() : theme.toolbarButtonBackgroundPressed();
  });
  installLazyAccessorForProperty(cls, QStringLiteral("segmentedControlFont"), [](const QVTheme &) {
    return UIFont::boldSystemFontOfSize(QVDeviceIsPadIdiom() ? 12 : 11);
  });
}

void QVThemePageNight::stylizeTableView(const std::shared_ptr<UITableView> &tableView) const {
  if (!tableView) return;
  tableView->setBackgroundColor(white(117 / 255.0));
  tableView->setSeparatorColor(white(76 / 255.0, 0.7));
}

void QVThemePageNight::stylizeRadialProgressButton(const std::shared_ptr<QVRadialProgressButton> &button) const {
  if (!button) return;
  stylizeRadialProgressButtonWith(*button, QStringLiteral("download-progress-well-night"),
                                  QStringLiteral("download-progress-button-night"), QString(), white(169 / 255.0),
                                  white(80 / 255.0), white(120 / 255.0));
}

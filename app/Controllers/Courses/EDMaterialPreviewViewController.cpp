#include "EDMaterialPreviewViewController.h"

#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

const QVariantMap &EDMaterialPreviewViewController::titleAttributes() {
  static const QVariantMap attributes = [] {
    const auto style = ED::mutableParagraphStyleWithExactLineHeight(25);
    style->setAlignment(NSTextAlignmentCenter);
    return QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(18))},
                       {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  }();
  return attributes;
}

void EDMaterialPreviewViewController::setMaterialName(const QString &name) {
  m_materialName = name;
  if (isViewLoaded()) view()->setNeedsLayout();
}

void EDMaterialPreviewViewController::setShowUnsupportedView(bool show) {
  m_showUnsupportedView = show;
  if (isViewLoaded()) view()->setNeedsLayout();
}

void EDMaterialPreviewViewController::reloadData() {
  if (m_showUnsupportedView && isViewLoaded()) view()->setNeedsLayout();
  QLPreviewController::reloadData();
}

void EDMaterialPreviewViewController::viewDidLoad() {
  QLPreviewController::viewDidLoad();
  const CGRect b = view()->bounds();
  m_unsupportedBackgroundView = std::make_shared<UIView>(CGRectMake(0, 60, b.size.width, b.size.height));
  m_unsupportedBackgroundView->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  m_unsupportedBackgroundView->setHidden(true);
  m_unsupportedBackgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_descriptionText = std::make_shared<UILabel>(CGRectZero);
  m_descriptionText->setNumberOfLines(0);
  m_descriptionText->setTextColor(LMR::colorWithHexString(QStringLiteral("#333333")));
  m_descriptionText->setHidden(true);
  view()->addSubview(m_unsupportedBackgroundView);
  view()->addSubview(m_descriptionText);
  updateLayout();
}

void EDMaterialPreviewViewController::viewWillLayoutSubviews() {
  QLPreviewController::viewWillLayoutSubviews();
  if (m_descriptionText) m_descriptionText->setHidden(!m_showUnsupportedView);
  if (m_unsupportedBackgroundView) m_unsupportedBackgroundView->setHidden(!m_showUnsupportedView);
  updateLayout();
}

void EDMaterialPreviewViewController::updateLayout() {
  if (!m_showUnsupportedView || !m_descriptionText || !isViewLoaded()) return;
  const QString text = NSStringWithFormat(
      NSLocalizedString(
          QStringLiteral("%@ has been downloaded. To open it in Paginet, tap the Share icon in the top-right corner.")),
      m_materialName);
  m_descriptionText->setAttributedText(std::make_shared<NSAttributedString>(text, titleAttributes()));
  const CGSize size = m_descriptionText->sizeThatFits(CGSizeMake(400, 1e6));
  const UIViewPtr &root = view();
  CGRect frame = CGRectMake(0, 0, size.width, size.height);
  frame.origin.y = ED::verticallyCenteredFrameForChildFrame(root, frame).origin.y;
  frame.origin.x = ED::horizontallyCenteredFrameForChildFrame(root, frame).origin.x;
  m_descriptionText->setFrame(frame);
  root->bringSubviewToFront(m_unsupportedBackgroundView);
  root->bringSubviewToFront(m_descriptionText);
}

#include "EDNotepadFooterView.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

#include <cmath>

namespace {
UILabelPtr EDNotepadFooterView_label(const UIFontPtr &font) {
  auto label = std::make_shared<UILabel>();
  label->setFont(font);
  label->setTextColor(UIColor::colorWithWhite(122 / 255.0, 1));
  label->setTextAlignment(NSTextAlignmentCenter);
  return label;
}
} // namespace

EDNotepadFooterViewPtr EDNotepadFooterView::viewWithFrame(const CGRect &frame) {
  auto footer = std::make_shared<EDNotepadFooterView>(frame);
  footer->setBackgroundColor(UIColor::whiteColor());
  footer->setContentMode(UIViewContentModeRedraw);
  footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  footer->m_topDivider =
      std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, 1 / UIScreen::mainScreen()->scale()));
  footer->m_topDivider->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  footer->m_topDivider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  footer->addSubview(footer->m_topDivider);
  return footer;
}

const UILabelPtr &EDNotepadFooterView::updateLabel() {
  if (!m_updateLabel) {
    m_updateLabel = EDNotepadFooterView_label(UIFont::boldSystemFontOfSize(12));
    addSubview(m_updateLabel);
  }
  return m_updateLabel;
}

const UILabelPtr &EDNotepadFooterView::unreadLabel() {
  if (!m_unreadLabel) {
    m_unreadLabel = EDNotepadFooterView_label(UIFont::systemFontOfSize(12));
    addSubview(m_unreadLabel);
  }
  return m_unreadLabel;
}

void EDNotepadFooterView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  CGRect divider = m_topDivider->frame();
  divider.origin.y = 0;
  m_topDivider->setFrame(divider);
  const auto &update = updateLabel();
  update->sizeToFit();
  const CGFloat updateHeight = update->frame().size.height;
  const bool unreadShown = m_unreadLabel && !m_unreadLabel->isHidden();
  if (!unreadShown) {
    update->setFrame(CGRectMake(10, std::floor((H - updateHeight) / 2), W - 20, updateHeight));
    return;
  }
  m_unreadLabel->sizeToFit();
  const CGFloat unreadHeight = m_unreadLabel->frame().size.height;
  m_unreadLabel->setFrame(CGRectMake(10, H - 8 - unreadHeight, W - 20, unreadHeight));
  update->setFrame(CGRectMake(10, 8, W - 20, updateHeight));
}

#include "Controllers/Player/EDAVNoteBackgroundView.h"

#include "UIKit/UIImage.h"

#include <cmath>

namespace {
// The blue note theme, in its day look.
constexpr NSInteger kNoteStyle = 2;
constexpr CGFloat kDividerWidth = 6;
} // namespace

EDAVNoteBackgroundView::EDAVNoteBackgroundView(const CGRect &frame)
    : UIView(frame), m_theme(AEAnnotationTheme::themeForAnnotationStyle(kNoteStyle, false)) {
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setUserInteractionEnabled(false);
  m_linesView = std::make_shared<AENoteLinesView>(CGRectMake(0, m_inset, frame.size.width, frame.size.height));
  m_linesView->setLineColor(m_theme->noteLinesColor());
  if (const UIFontPtr font = m_theme->noteTextFont()) m_linesView->setLineHeight(font->lineHeight());
  // Positioned by its top-left corner, so an offset is where the first rule goes.
  m_linesView->layer()->setAnchorPoint(CGPointMake(0, 0));
  m_dividerView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("notebookDivider")));
}

EDAVNoteBackgroundViewPtr EDAVNoteBackgroundView::make(const CGRect &frame) {
  auto view = std::make_shared<EDAVNoteBackgroundView>(frame);
  view->addSubview(view->m_linesView);
  view->addSubview(view->m_dividerView);
  return view;
}

void EDAVNoteBackgroundView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGSize size = bounds().size;
  // One line taller than the view, so the rules still reach the bottom when moved up a period.
  const CGFloat extra = lineHeight();
  m_linesView->setFrame(CGRectMake(m_leftMargin, m_inset + m_offset, size.width - m_leftMargin, size.height + extra));
  m_dividerView->setFrame(CGRectMake(m_leftMargin, 0, kDividerWidth, size.height + extra));
}

void EDAVNoteBackgroundView::setOffset(CGFloat value) {
  const CGFloat period = lineHeight();
  m_offset = period > 0 ? std::fmod(-value, period) : 0;
  updateLines();
}

// Below the inset, as the content is: the first scroll event must not jump the rules by the inset,
// nor a layout drop the scroll.
void EDAVNoteBackgroundView::updateLines() {
  m_linesView->layer()->setPosition(CGPointMake(m_leftMargin, m_inset + m_offset));
}

void EDAVNoteBackgroundView::setInset(CGFloat inset) {
  m_inset = inset;
  setNeedsLayout();
}

void EDAVNoteBackgroundView::setShowLines(bool show) {
  m_showLines = show;
  m_linesView->setHidden(!show);
}

#include "EDProgressView.h"

#include "Shell/Categories/UIView+EDAdditions.h"

#include <cmath>

EDProgressViewPtr EDProgressView::viewWithFrameProgressText(const CGRect &frame, const QString &progressText) {
  auto view = std::make_shared<EDProgressView>(frame);
  view->finishInit(progressText);
  return view;
}

void EDProgressView::finishInit(const QString &progressText) {
  const CGRect frame = this->frame();
  setBackgroundColor(UIColor::clearColor());
  m_spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_spinner->setColor(UIColor::blackColor());
  m_spinner->startAnimating();
  m_container = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  m_container->setBackgroundColor(UIColor::clearColor());
  m_container->addSubview(m_spinner);
  m_label = std::make_shared<UILabel>();
  m_label->setBackgroundColor(UIColor::clearColor());
  m_label->setText(progressText);
  m_label->setTextColor(labelColor());
  m_label->setFont(labelFont());
  m_label->setTextAlignment(NSTextAlignmentLeft);
  m_container->addSubview(m_label);
  addSubview(m_container);
  placeGroup();
  m_container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

UIColorPtr EDProgressView::labelColor() {
  if (!m_labelColor) m_labelColor = UIColor::colorWithWhite(0.4, 1);
  return m_labelColor;
}

void EDProgressView::setLabelColor(const UIColorPtr &color) {
  if (color == m_labelColor) return;
  m_labelColor = color;
  m_label->setTextColor(color);
}

UIFontPtr EDProgressView::labelFont() {
  if (!m_labelFont) m_labelFont = UIFont::systemFontOfSize(17);
  return m_labelFont;
}

void EDProgressView::setLabelFont(const UIFontPtr &font) {
  if (font == m_labelFont) return;
  m_labelFont = font;
  m_label->setFont(font);
}

void EDProgressView::setLeftMargin(CGFloat margin) {
  m_leftMargin = margin;
  setNeedsLayout();
}

// The spinner at the left margin, the text 8 points to its right, the pair cut to the text's end
// and centred in the view.
void EDProgressView::placeGroup() {
  const CGSize size = bounds().size;
  CGRect container = CGRectMake(0, 0, size.width, size.height);
  m_container->setFrame(container);
  CGRect spinner = m_spinner->frame();
  spinner.origin = CGPointMake(m_leftMargin, std::floor((container.size.height - spinner.size.height) / 2));
  m_spinner->setFrame(spinner);

  m_label->sizeToFit();
  CGRect label = m_label->frame();
  label.origin = CGPointMake(std::floor(CGRectGetMaxX(spinner) + 8), std::floor((size.height - label.size.height) / 2));
  m_label->setFrame(label);

  container.size.width = CGRectGetMaxX(label);
  m_container->setFrame(ED::centeredChildFrameWithChildBounds(std::static_pointer_cast<UIView>(shared_from_this()), container));
}

void EDProgressView::layoutSubviews() {
  UIView::layoutSubviews();
  placeGroup();
}

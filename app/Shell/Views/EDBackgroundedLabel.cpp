#include "EDBackgroundedLabel.h"

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDBackgroundedLabel, {"_labelView", [](const EDBackgroundedLabel &v) { return v.labelView(); }});

EDBackgroundedLabelPtr EDBackgroundedLabel::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDBackgroundedLabel>(frame);
  view->finishInit();
  return view;
}

void EDBackgroundedLabel::finishInit() {
  const CGRect frame = this->frame();
  const UIImagePtr badge = UIImage::imageNamed(QStringLiteral("badgeGrey"));
  m_backgroundView = std::make_shared<UIImageView>(badge ? badge->stretchableImageWithLeftCapWidth(8, 8) : nullptr);
  m_backgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_labelView = std::make_shared<UILabel>(frame);
  m_labelView->setFont(UIFont::systemFontOfSize(15));
  m_labelView->setTextColor(UIColor::whiteColor());
  m_labelView->setTextAlignment(NSTextAlignmentCenter);
  m_labelView->setBackgroundColor(UIColor::clearColor());
  addSubview(m_backgroundView);
  addSubview(m_labelView);
}

void EDBackgroundedLabel::sizeToFit() {
  UIView::sizeToFit();
  m_labelView->sizeToFit();
  const CGSize label = m_labelView->frame().size;
  const CGRect frame = CGRectMake(0, 0, label.width + 15, label.height);
  // The view first: its background stretches with it.
  setFrame(frame);
  m_backgroundView->setFrame(frame);
}

void EDBackgroundedLabel::layoutSubviews() {
  const CGRect b = bounds();
  m_backgroundView->setFrame(b);
  m_labelView->sizeToFit();
  CGRect label = m_labelView->frame();
  label.origin = CGPointMake(std::round(CGRectGetMidX(b) - label.size.width / 2),
                             std::round(CGRectGetMidY(b) - label.size.height / 2));
  m_labelView->setFrame(label);
}

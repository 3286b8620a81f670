#include "Shell/Tables/EDCellSimpleBubble.h"

#include "Device/QVDevice.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <QRegularExpression>

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDCellSimpleBubble,
                 {"_titleLabel",
                  [](const EDCellSimpleBubble &c) { return const_cast<EDCellSimpleBubble &>(c).titleLabel(); }},
                 {"_countLabel",
                  [](const EDCellSimpleBubble &c) { return const_cast<EDCellSimpleBubble &>(c).countLabel(); }});

EDCellSimpleBubbleCount::EDCellSimpleBubbleCount(const CGRect &frame)
    : UIView(frame), m_backgroundView(std::make_shared<UIImageView>()),
      m_labelView(std::make_shared<UILabel>(CGRectMake(0, 0, frame.size.width, frame.size.height))) {
  m_backgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_labelView->setFont(UIFont::systemFontOfSize(15));
  m_labelView->setTextColor(UIColor::whiteColor());
  m_labelView->setTextAlignment(NSTextAlignmentCenter);
  m_labelView->setBackgroundColor(UIColor::clearColor());
}

std::shared_ptr<EDCellSimpleBubbleCount> EDCellSimpleBubbleCount::make(const CGRect &frame) {
  auto view = std::make_shared<EDCellSimpleBubbleCount>(frame);
  view->attachSubviews();
  return view;
}

void EDCellSimpleBubbleCount::attachSubviews() {
  if (m_backgroundView->superview().get() == this) return;
  addSubview(m_backgroundView);
  addSubview(m_labelView);
}

void EDCellSimpleBubbleCount::didMoveToSuperview() {
  attachSubviews();
  UIView::didMoveToSuperview();
}

void EDCellSimpleBubbleCount::setText(const QString &text) {
  m_labelView->setText(text);
  setNeedsLayout();
}

void EDCellSimpleBubbleCount::sizeToFit() {
  UIView::sizeToFit();
  m_labelView->sizeToFit();
  const CGSize label = m_labelView->bounds().size;
  const CGRect frame = CGRectMake(0, 0, label.width + 15, label.height);
  m_backgroundView->setFrame(frame);
  setFrame(frame);
}

void EDCellSimpleBubbleCount::layoutSubviews() {
  attachSubviews();
  const CGRect b = bounds();
  m_backgroundView->setFrame(b);
  m_labelView->sizeToFit();
  const CGSize label = m_labelView->bounds().size;
  m_labelView->setFrame(CGRectMake(std::round(CGRectGetMidX(b) - label.width / 2),
                                   std::round(CGRectGetMidY(b) - label.height / 2), label.width, label.height));
}

EDCellSimpleBubble::EDCellSimpleBubble(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

const std::shared_ptr<EDCellSimpleBubbleCount> &EDCellSimpleBubble::countLabel() {
  if (!m_countLabel) {
    m_countLabel = EDCellSimpleBubbleCount::make();
    const auto &label = m_countLabel->labelView();
    if (QVDeviceIsPadIdiom()) {
      label->setTextColor(UIColor::lightGrayColor());
    } else {
      if (const UIImagePtr bubble = UIImage::imageNamed(QStringLiteral("postUnreadBubble")))
        m_countLabel->backgroundView()->setImage(bubble->stretchableImageWithLeftCapWidth(11, 0));
      label->setTextColor(UIColor::whiteColor());
      label->setFont(UIFont::boldSystemFontOfSize(16));
    }
    label->setBackgroundColor(UIColor::clearColor());
    label->setContentMode(UIViewContentModeLeft);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(m_countLabel);
  }
  return m_countLabel;
}

const std::shared_ptr<UILabel> &EDCellSimpleBubble::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->setFont(UIFont::systemFontOfSize(17));
    m_titleLabel->setTextColor(UIColor::colorWithWhite(35 / 255.0, 1));
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setContentMode(UIViewContentModeLeft);
    m_titleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

void EDCellSimpleBubble::setData(const EDTableCellDataPtr &data) {
  const QString count = data ? data->detailText() : QString();
  titleLabel()->setText(data ? data->title() : QString());
  countLabel()->setText(count);
  // The leading integer, as the count's integer value reads it: empty or not a number is zero.
  static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?\\d+"));
  const QRegularExpressionMatch match = leading.match(count);
  countLabel()->setHidden(!match.hasMatch() || match.captured().trimmed().toLongLong() == 0);
}

void EDCellSimpleBubble::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  const CGRect c = contentView()->bounds();
  const auto &bubble = countLabel();
  bubble->sizeToFit();
  CGRect bubbleFrame = bubble->frame();
  bubbleFrame.origin = CGPointMake(c.size.width - bubbleFrame.size.width - 15,
                                   std::round((c.size.height - bubbleFrame.size.height) * 0.5));
  bubble->setFrame(bubbleFrame);
  const auto &title = titleLabel();
  title->sizeToFit();
  CGRect titleFrame = title->frame();
  titleFrame.origin.x = QVDeviceIsPadIdiom() ? 15 : CGRectGetMaxX(imageView()->frame()) + 15;
  titleFrame.origin.y = std::round((c.size.height - titleFrame.size.height) * 0.5);
  titleFrame.size.width = CGRectGetMinX(bubbleFrame) - 10;
  title->setFrame(titleFrame);
  if (QVDeviceIsPadIdiom()) {
    CGRect separator = customSeparatorView()->frame();
    separator.origin.x = titleFrame.origin.x - 4;
    customSeparatorView()->setFrame(separator);
  }
}

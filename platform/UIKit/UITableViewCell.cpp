#include "UITableViewCell.h"

#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITableView.h"

#include "UIKit/UIFont.h"

#include <QDebug>

namespace {
constexpr CGFloat kTextSize = 17;
constexpr CGFloat kDetailSize = 12;
constexpr CGFloat kValue2TitleWidth = 67;
} // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, QString reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, UITableView::kDefaultRowHeight)), m_style(style),
      m_reuseIdentifier(std::move(reuseIdentifier)) {}

void UITableViewCell::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  // The layer is made only once the view is shared, so the default look waits for the first move.
  if (m_lookApplied) return;
  m_lookApplied = true;
  if (!backgroundColor()) setBackgroundColor(UIColor::whiteColor());
}

const UIViewPtr &UITableViewCell::contentView() const {
  if (!m_contentView) {
    m_contentView = std::make_shared<UIView>(bounds());
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const_cast<UITableViewCell *>(this)->addSubview(m_contentView);
  }
  return m_contentView;
}

const std::shared_ptr<UILabel> &UITableViewCell::textLabel() const {
  if (!m_textLabel) {
    m_textLabel = std::make_shared<UILabel>();
    m_textLabel->setFont(UIFont::systemFontOfSize(m_style == UITableViewCellStyleValue2 ? kDetailSize : kTextSize));
    m_textLabel->setBackgroundColor(nullptr);
    if (m_style == UITableViewCellStyleValue2) m_textLabel->setTextAlignment(NSTextAlignmentRight);
    contentView()->addSubview(m_textLabel);
    const_cast<UITableViewCell *>(this)->setNeedsLayout();
  }
  return m_textLabel;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() const {
  if (m_style == UITableViewCellStyleDefault) return nullptr;
  if (!m_detailTextLabel) {
    m_detailTextLabel = std::make_shared<UILabel>();
    const bool small = m_style == UITableViewCellStyleSubtitle;
    m_detailTextLabel->setFont(UIFont::systemFontOfSize(small ? kDetailSize : kTextSize));
    m_detailTextLabel->setBackgroundColor(nullptr);
    if (m_style == UITableViewCellStyleValue1) {
      m_detailTextLabel->setTextColor(UIColor::grayColor());
      m_detailTextLabel->setTextAlignment(NSTextAlignmentRight);
    }
    contentView()->addSubview(m_detailTextLabel);
    const_cast<UITableViewCell *>(this)->setNeedsLayout();
  }
  return m_detailTextLabel;
}

const std::shared_ptr<UIImageView> &UITableViewCell::imageView() const {
  if (!m_imageView) {
    m_imageView = std::make_shared<UIImageView>();
    contentView()->addSubview(m_imageView);
    const_cast<UITableViewCell *>(this)->setNeedsLayout();
  }
  return m_imageView;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
  if (type != UITableViewCellAccessoryNone) {
    static bool logged = false;
    if (!logged) qWarning("UITableViewCell: accessory marks are not drawn yet; their room is kept");
    logged = true;
  }
  m_accessoryType = type;
  setNeedsLayout();
}

void UITableViewCell::setAccessoryView(const UIViewPtr &view) {
  if (m_accessoryView == view) return;
  if (m_accessoryView) m_accessoryView->removeFromSuperview();
  m_accessoryView = view;
  if (view) addSubview(view);
  setNeedsLayout();
}

void UITableViewCell::setBackgroundView(const UIViewPtr &view) {
  if (m_backgroundView == view) return;
  if (m_backgroundView) m_backgroundView->removeFromSuperview();
  m_backgroundView = view;
  if (view) insertSubviewAtIndex(view, 0);
  setNeedsLayout();
}

UIViewPtr UITableViewCell::selectedBackgroundView() const {
  if (!m_selectedBackgroundView) {
    m_selectedBackgroundView = std::make_shared<UIView>();
    m_selectedBackgroundView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  }
  return m_selectedBackgroundView;
}

void UITableViewCell::setSelectedBackgroundView(const UIViewPtr &view) {
  if (m_selectedBackgroundView) m_selectedBackgroundView->removeFromSuperview();
  m_selectedBackgroundView = view;
  updateSelectionLook();
}

void UITableViewCell::setSelectedAnimated(bool selected, bool) {
  if (m_selected == selected) return;
  m_selected = selected;
  updateSelectionLook();
}

void UITableViewCell::setHighlightedAnimated(bool highlighted, bool) {
  if (m_highlighted == highlighted) return;
  m_highlighted = highlighted;
  updateSelectionLook();
}

void UITableViewCell::updateSelectionLook() {
  const bool on = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
  if (m_textLabel) m_textLabel->setHighlighted(on);
  if (m_detailTextLabel) m_detailTextLabel->setHighlighted(on);
  const UIViewPtr back = on ? selectedBackgroundView() : m_selectedBackgroundView;
  if (!back) return;
  if (on && back->superview().get() != this) {
    // Above the plain background, below the content.
    insertSubviewAtIndex(back, m_backgroundView ? 1 : 0);
    setNeedsLayout();
  } else if (!on && back->superview().get() == this) {
    back->removeFromSuperview();
  }
}

void UITableViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
}

void UITableViewCell::layoutSubviews() {
  const CGRect b = bounds();
  const bool accessory = m_accessoryView || m_accessoryType != UITableViewCellAccessoryNone;
  CGFloat trailing = 0;
  if (m_accessoryView) {
    const CGSize s = m_accessoryView->frame().size;
    trailing = s.width + kMargin;
    m_accessoryView->setFrame({{b.size.width - kMargin - s.width, (b.size.height - s.height) / 2}, s});
  } else if (accessory) {
    trailing = kAccessoryWidth;
  }
  if (m_backgroundView) m_backgroundView->setFrame(b);
  if (m_selectedBackgroundView && m_selectedBackgroundView->superview().get() == this)
    m_selectedBackgroundView->setFrame(b);
  const CGRect content{{0, 0}, {std::max<CGFloat>(0, b.size.width - trailing), b.size.height}};
  contentView()->setFrame(content);

  CGFloat x = kMargin;
  if (m_imageView && m_imageView->image()) {
    const CGSize s = m_imageView->image()->size();
    m_imageView->setFrame({{kMargin, (content.size.height - s.height) / 2}, s});
    x += s.width + kMargin;
  }
  const CGFloat right = content.size.width - (accessory ? 0 : kMargin);
  const CGFloat width = std::max<CGFloat>(0, right - x);
  auto fitHeight = [](const std::shared_ptr<UILabel> &l, CGFloat w) { return l->sizeThatFits({w, 1e6}).height; };
  switch (m_style) {
  case UITableViewCellStyleDefault:
    if (m_textLabel) m_textLabel->setFrame({{x, 0}, {width, content.size.height}});
    break;
  case UITableViewCellStyleSubtitle: {
    const CGFloat th = m_textLabel ? fitHeight(m_textLabel, width) : 0;
    const CGFloat dh = m_detailTextLabel ? fitHeight(m_detailTextLabel, width) : 0;
    const CGFloat top = (content.size.height - th - dh) / 2;
    if (m_textLabel) m_textLabel->setFrame({{x, top}, {width, th}});
    if (m_detailTextLabel) m_detailTextLabel->setFrame({{x, top + th}, {width, dh}});
    break;
  }
  case UITableViewCellStyleValue1: {
    // Title leading, value trailing, each as wide as its text within the row.
    const CGFloat vw = m_detailTextLabel ? std::min(width, m_detailTextLabel->sizeThatFits({width, 1e6}).width) : 0;
    if (m_detailTextLabel) m_detailTextLabel->setFrame({{right - vw, 0}, {vw, content.size.height}});
    if (m_textLabel) m_textLabel->setFrame({{x, 0}, {std::max<CGFloat>(0, width - vw - 6), content.size.height}});
    break;
  }
  case UITableViewCellStyleValue2: {
    const CGFloat tw = std::min(width, kValue2TitleWidth);
    if (m_textLabel) m_textLabel->setFrame({{x, 0}, {tw, content.size.height}});
    if (m_detailTextLabel)
      m_detailTextLabel->setFrame({{x + tw + 6, 0}, {std::max<CGFloat>(0, width - tw - 6), content.size.height}});
    break;
  }
  }
}

void UITableViewCell::touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  if (auto t = m_table.lock()) t->cellTouchDown(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

void UITableViewCell::touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  if (auto t = m_table.lock()) t->cellTouchUp(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

void UITableViewCell::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  if (auto t = m_table.lock()) t->cellTouchCancelled(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

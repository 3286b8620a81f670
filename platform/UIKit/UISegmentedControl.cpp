#include "UISegmentedControl.h"

#include "NSStringDrawing.h"
#include "UIFont.h"
#include "UIGraphics.h"
#include "UIImageView.h"
#include "UITouch.h"

#include "CoreGraphics/CGPath.h"

#include <QPainter>

#include <algorithm>

NS_READABLE_KEYS(UISegmentedControl, {"_segments", [](const UISegmentedControl &c) { return c.segments(); }});

namespace {

UIControlState segmentState(const UISegment &s, bool controlEnabled) {
  UIControlState state = UIControlStateNormal;
  if (s.isSelected()) state |= UIControlStateSelected;
  if (s.isHighlighted()) state |= UIControlStateHighlighted;
  if (!s.isEnabled() || !controlEnabled) state |= UIControlStateDisabled;
  return state;
}

template <class Map, class Key> typename Map::mapped_type find(const Map &map, const Key &key) {
  const auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type() : it->second;
}

} // namespace

UISegment::UISegment(const std::weak_ptr<UISegmentedControl> &control) : m_control(control) {
  setUserInteractionEnabled(false);
  setContentMode(UIViewContentModeRedraw);
}

UIControlState UISegment::state() const {
  const auto control = m_control.lock();
  return segmentState(*this, !control || control->isEnabled());
}

void UISegment::changed() {
  setNeedsDisplay();
  if (const auto control = m_control.lock()) {
    control->setNeedsDisplay();
    control->setNeedsLayout();
  }
}

CGSize UISegment::contentSize() const {
  if (m_image) return m_image->size();
  if (m_title.isEmpty()) return CGSizeZero;
  const auto control = m_control.lock();
  return sizeWithAttributes(m_title, control ? control->titleAttributesInState(state()) : QVariantMap());
}

void UISegment::drawRect(const CGRect &) {
  const auto control = m_control.lock();
  if (!control) return;
  const UIControlState s = state();
  const CGRect b = bounds();
  const CGSize size = contentSize();
  const CGRect content{{b.origin.x + (b.size.width - size.width) / 2 + m_contentOffset.width,
                        b.origin.y + (b.size.height - size.height) / 2 + m_contentOffset.height},
                       size};
  if (m_image) {
    // Images of segments are templates in the title's colour unless made original.
    const QVariantMap attributes = control->titleAttributesInState(s);
    const UIColorPtr colour = attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>();
    if (m_image->renderingMode() == UIImageRenderingModeAlwaysOriginal) {
      m_image->drawInRect(content);
    } else {
      UIImage::imageWithCGImage(std::make_shared<CGImage>(UIImageView::templatePixels(*m_image, colour)),
                                m_image->scale())
          ->drawInRect(content);
    }
    return;
  }
  drawInRect(m_title, content, control->titleAttributesInState(s));
}

UISegmentedControl::UISegmentedControl(const CGRect &frame) : UIControl(frame) {
  setContentMode(UIViewContentModeRedraw);
}

UISegmentedControlPtr UISegmentedControl::segmentedControlWithItems(const QVariantList &items) {
  auto control = std::make_shared<UISegmentedControl>();
  for (const QVariant &item : items) {
    if (item.canConvert<UIImagePtr>() && item.value<UIImagePtr>())
      control->insertSegmentWithImageAtIndexAnimated(item.value<UIImagePtr>(), control->numberOfSegments(), false);
    else if (item.typeId() == QMetaType::QString)
      control->insertSegmentWithTitleAtIndexAnimated(item.toString(), control->numberOfSegments(), false);
  }
  control->setFrame({CGPointZero, control->sizeThatFits(CGSizeZero)});
  return control;
}

UISegmentPtr UISegmentedControl::makeSegment() {
  return std::make_shared<UISegment>(std::static_pointer_cast<UISegmentedControl>(shared_from_this()));
}

void UISegmentedControl::insertSegmentWithTitleAtIndexAnimated(const QString &title, NSUInteger index, bool animated) {
  UISegmentPtr s = makeSegment();
  s->m_title = title;
  insertSegment(s, index, animated);
}

void UISegmentedControl::insertSegmentWithImageAtIndexAnimated(const UIImagePtr &image, NSUInteger index,
                                                               bool animated) {
  UISegmentPtr s = makeSegment();
  s->m_image = image;
  insertSegment(s, index, animated);
}

void UISegmentedControl::insertSegment(const UISegmentPtr &segment, NSUInteger index, bool animated) {
  index = std::min<NSUInteger>(index, m_segments.size());
  m_segments.insert(m_segments.begin() + std::ptrdiff_t(index), segment);
  if (m_selectedIndex >= NSInteger(index)) ++m_selectedIndex;
  if (animated) {
    // It grows out of the place it takes.
    const CGRect before = index > 0 ? m_segments[index - 1]->frame() : CGRect{};
    segment->setFrame({{CGRectGetMaxX(before), 0}, {0, bounds().size.height}});
  }
  insertSubviewAtIndex(segment, NSInteger(index));
  updateSegmentStates();
  relayout(animated);
}

void UISegmentedControl::removeSegmentAtIndexAnimated(NSUInteger index, bool animated) {
  if (index >= m_segments.size()) return;
  const UISegmentPtr gone = m_segments[index];
  m_segments.erase(m_segments.begin() + std::ptrdiff_t(index));
  if (m_selectedIndex == NSInteger(index))
    m_selectedIndex = UISegmentedControlNoSegment;
  else if (m_selectedIndex > NSInteger(index))
    --m_selectedIndex;
  m_highlightedIndex = UISegmentedControlNoSegment;
  if (animated) {
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        kAnimationDuration, 0, 0, [&] { gone->setAlpha(0); },
        [weak = std::weak_ptr<UISegment>(gone)](bool) {
          if (const auto s = weak.lock()) s->removeFromSuperview();
        });
  } else {
    gone->removeFromSuperview();
  }
  updateSegmentStates();
  relayout(animated);
}

void UISegmentedControl::removeAllSegments() {
  for (const UISegmentPtr &s : std::vector<UISegmentPtr>(m_segments))
    s->removeFromSuperview();
  m_segments.clear();
  m_selectedIndex = m_highlightedIndex = UISegmentedControlNoSegment;
  relayout(false);
}

void UISegmentedControl::setTitleForSegmentAtIndex(const QString &title, NSUInteger index) {
  if (UISegment *s = segmentAt(index)) {
    s->m_title = title;
    s->m_image = nullptr;
    s->changed();
  }
}
QString UISegmentedControl::titleForSegmentAtIndex(NSUInteger index) const {
  const UISegment *s = segmentAt(index);
  return s ? s->m_title : QString();
}
void UISegmentedControl::setImageForSegmentAtIndex(const UIImagePtr &image, NSUInteger index) {
  if (UISegment *s = segmentAt(index)) {
    s->m_image = image;
    s->m_title.clear();
    s->changed();
  }
}
UIImagePtr UISegmentedControl::imageForSegmentAtIndex(NSUInteger index) const {
  const UISegment *s = segmentAt(index);
  return s ? s->m_image : nullptr;
}
void UISegmentedControl::setWidthForSegmentAtIndex(CGFloat width, NSUInteger index) {
  if (UISegment *s = segmentAt(index)) {
    s->m_width = std::max<CGFloat>(0, width);
    s->changed();
  }
}
CGFloat UISegmentedControl::widthForSegmentAtIndex(NSUInteger index) const {
  const UISegment *s = segmentAt(index);
  return s ? s->m_width : 0;
}
void UISegmentedControl::setContentOffsetForSegmentAtIndex(const CGSize &offset, NSUInteger index) {
  if (UISegment *s = segmentAt(index)) {
    s->m_contentOffset = offset;
    s->changed();
  }
}
CGSize UISegmentedControl::contentOffsetForSegmentAtIndex(NSUInteger index) const {
  const UISegment *s = segmentAt(index);
  return s ? s->m_contentOffset : CGSizeZero;
}
void UISegmentedControl::setEnabledForSegmentAtIndex(bool enabled, NSUInteger index) {
  if (UISegment *s = segmentAt(index)) {
    s->m_enabled = enabled;
    s->changed();
  }
}
bool UISegmentedControl::isEnabledForSegmentAtIndex(NSUInteger index) const {
  const UISegment *s = segmentAt(index);
  return s && s->m_enabled;
}

void UISegmentedControl::setSelectedSegmentIndex(NSInteger index) {
  if (index < 0 || index >= NSInteger(m_segments.size())) index = UISegmentedControlNoSegment;
  if (index == m_selectedIndex) return;
  m_selectedIndex = index;
  updateSegmentStates();
}

void UISegmentedControl::updateSegmentStates() {
  for (std::size_t i = 0; i < m_segments.size(); ++i) {
    UISegment &s = *m_segments[i];
    const bool selected = NSInteger(i) == m_selectedIndex, highlighted = NSInteger(i) == m_highlightedIndex;
    if (s.m_selected == selected && s.m_highlighted == highlighted) continue;
    s.m_selected = selected;
    s.m_highlighted = highlighted;
    s.setNeedsDisplay();
  }
  setNeedsDisplay();
}

void UISegmentedControl::setEnabled(bool enabled) {
  UIControl::setEnabled(enabled);
  for (const UISegmentPtr &s : m_segments)
    s->setNeedsDisplay();
}

void UISegmentedControl::setBackgroundImageForStateBarMetrics(const UIImagePtr &image, UIControlState state,
                                                              UIBarMetrics metrics) {
  m_backgrounds[{state, metrics}] = image;
  relayout(false);
  setNeedsDisplay();
}

UIImagePtr UISegmentedControl::backgroundImageForStateBarMetrics(UIControlState state, UIBarMetrics metrics) const {
  return find(m_backgrounds, std::pair<UIControlState, NSInteger>(state, metrics));
}

void UISegmentedControl::setDividerImageForLeftSegmentStateRightSegmentStateBarMetrics(const UIImagePtr &image,
                                                                                       UIControlState left,
                                                                                       UIControlState right,
                                                                                       UIBarMetrics metrics) {
  m_dividers[{left, right, metrics}] = image;
  relayout(false);
  setNeedsDisplay();
}

UIImagePtr UISegmentedControl::dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(UIControlState left,
                                                                                          UIControlState right,
                                                                                          UIBarMetrics metrics) const {
  return find(m_dividers, std::tuple<UIControlState, UIControlState, NSInteger>(left, right, metrics));
}

void UISegmentedControl::setTitleTextAttributesForState(const QVariantMap &attributes, UIControlState state) {
  m_titleAttributes[state] = attributes;
  for (const UISegmentPtr &s : m_segments)
    s->setNeedsDisplay();
  setNeedsLayout();
}

QVariantMap UISegmentedControl::titleTextAttributesForState(UIControlState state) const {
  return find(m_titleAttributes, state);
}

QVariantMap UISegmentedControl::titleAttributesInState(UIControlState state) const {
  const UIColorPtr tint = tintColor();
  QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(13))},
                         {NSForegroundColorAttributeName, QVariant::fromValue(tint)}};
  if (state & UIControlStateSelected)
    attributes[NSForegroundColorAttributeName] = QVariant::fromValue(UIColor::whiteColor());
  else if (state & UIControlStateDisabled)
    attributes[NSForegroundColorAttributeName] = QVariant::fromValue(tint->colorWithAlphaComponent(0.3));
  const auto overlay = [&](UIControlState s) {
    const auto it = m_titleAttributes.find(s);
    if (it == m_titleAttributes.end()) return false;
    for (auto a = it->second.begin(); a != it->second.end(); ++a)
      attributes[a.key()] = a.value();
    return true;
  };
  overlay(UIControlStateNormal);
  // The exact state first; else its strongest single part.
  if (state != UIControlStateNormal && !overlay(state)) {
    for (UIControlState part : {UIControlStateDisabled, UIControlStateSelected, UIControlStateHighlighted})
      if ((state & part) && overlay(part)) break;
  }
  return attributes;
}

CGFloat UISegmentedControl::dividerWidth() const {
  const UIImagePtr divider = dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(
      UIControlStateNormal, UIControlStateNormal, UIBarMetricsDefault);
  return divider ? divider->size().width : 1;
}

NSInteger UISegmentedControl::segmentIndexAtPoint(CGPoint point) const {
  if (!CGRectContainsPoint(bounds(), point)) return -1;
  for (std::size_t i = 0; i < m_segments.size(); ++i) {
    const CGRect f = m_segments[i]->frame();
    // A point on a divider belongs to the segment on its left.
    if (point.x < CGRectGetMaxX(f) + dividerWidth() || i + 1 == m_segments.size()) return NSInteger(i);
  }
  return -1;
}

CGSize UISegmentedControl::sizeThatFits(const CGSize &) const {
  CGFloat widest = 0, fixed = 0;
  std::size_t shared = 0;
  for (const UISegmentPtr &s : m_segments) {
    if (s->m_width > 0) {
      fixed += s->m_width;
    } else {
      widest = std::max(widest, std::ceil(s->contentSize().width) + 2 * kContentPadding);
      ++shared;
    }
  }
  const CGFloat dividers = m_segments.empty() ? 0 : dividerWidth() * CGFloat(m_segments.size() - 1);
  return {fixed + widest * CGFloat(shared) + dividers, kDefaultHeight};
}

void UISegmentedControl::relayout(bool animated) {
  if (!animated) {
    setNeedsLayout();
    return;
  }
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(kAnimationDuration, 0, 0,
                                                              [&] {
                                                                setNeedsLayout();
                                                                layoutIfNeeded();
                                                              },
                                                              {});
}

void UISegmentedControl::layoutSubviews() {
  const CGRect b = bounds();
  const CGFloat divider = dividerWidth();
  CGFloat fixed = 0;
  std::size_t shared = 0;
  for (const UISegmentPtr &s : m_segments) {
    fixed += s->m_width;
    if (s->m_width <= 0) ++shared;
  }
  const CGFloat dividers = m_segments.empty() ? 0 : divider * CGFloat(m_segments.size() - 1);
  const CGFloat each = shared ? std::max<CGFloat>(0, (b.size.width - fixed - dividers) / CGFloat(shared)) : 0;
  CGFloat x = b.origin.x;
  for (const UISegmentPtr &s : m_segments) {
    const CGFloat w = s->m_width > 0 ? s->m_width : each;
    s->setFrame({{x, b.origin.y}, {w, b.size.height}});
    x += w + divider;
  }
  setNeedsDisplay();
}

void UISegmentedControl::tintColorDidChange() {
  setNeedsDisplay();
  for (const UISegmentPtr &s : m_segments)
    s->setNeedsDisplay();
}

void UISegmentedControl::drawRect(const CGRect &) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || m_segments.empty()) return;
  const CGRect b = bounds();
  const CGFloat divider = dividerWidth();
  const UIImagePtr normalBackground = backgroundImageForStateBarMetrics(UIControlStateNormal, UIBarMetricsDefault);
  const auto stateOf = [&](std::size_t i) { return segmentState(*m_segments[i], isEnabled()); };

  if (normalBackground) {
    // The images of the segments' states, and the dividers of each pair's states.
    const auto background = [&](UIControlState s) {
      if (UIImagePtr image = backgroundImageForStateBarMetrics(s, UIBarMetricsDefault)) return image;
      for (UIControlState part : {UIControlStateDisabled, UIControlStateSelected, UIControlStateHighlighted})
        if (s & part)
          if (UIImagePtr image = backgroundImageForStateBarMetrics(part, UIBarMetricsDefault)) return image;
      return normalBackground;
    };
    const auto dividerImage = [&](UIControlState l, UIControlState r) {
      const UIControlState mask = UIControlStateSelected | UIControlStateHighlighted;
      if (UIImagePtr image = dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(l, r, UIBarMetricsDefault))
        return image;
      if (UIImagePtr image =
              dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(l & mask, r & mask, UIBarMetricsDefault))
        return image;
      return dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(UIControlStateNormal, UIControlStateNormal,
                                                                        UIBarMetricsDefault);
    };
    // Each segment shows its state's image as laid over the whole control: the caps round the
    // control's ends only, and the divider images are the only lines between segments.
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
      const CGRect f = m_segments[i]->frame();
      const CGFloat left = i == 0 ? CGRectGetMinX(b) : CGRectGetMinX(f);
      const CGFloat right = i + 1 == m_segments.size() ? CGRectGetMaxX(b) : CGRectGetMaxX(f);
      CGContextSaveGState(c);
      CGContextClipToRect(c, {{left, b.origin.y}, {right - left, b.size.height}});
      background(stateOf(i))->drawInRect(b);
      CGContextRestoreGState(c);
      if (i + 1 < m_segments.size())
        if (UIImagePtr d = dividerImage(stateOf(i), stateOf(i + 1)))
          d->drawInRect({{CGRectGetMaxX(f), f.origin.y}, {divider, f.size.height}});
    }
    return;
  }

  // The own look: an outline in the tint, the selected segment filled, a touched one tinted.
  const UIColorPtr tint = isEnabled() ? tintColor() : tintColor()->colorWithAlphaComponent(0.4);
  const QColor colour = tint->toQColor();
  const QRectF outline(b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1);
  c->draw([&](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(outline, kCornerRadius, kCornerRadius);
    p.save();
    p.setClipPath(shape);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
      const CGRect f = m_segments[i]->frame();
      const UIControlState s = stateOf(i);
      QRectF r(f.origin.x, f.origin.y, f.size.width, f.size.height);
      if (s & UIControlStateSelected) {
        // The fill takes in the dividers beside it.
        p.fillRect(r.adjusted(-divider, 0, divider, 0), colour);
      } else if (s & UIControlStateHighlighted) {
        QColor touched = colour;
        touched.setAlphaF(colour.alphaF() * 0.2);
        p.fillRect(r, touched);
      }
      if (i + 1 < m_segments.size()) p.fillRect(QRectF(r.right(), r.top(), divider, r.height()), colour);
    }
    p.restore();
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  });
}

NSInteger UISegmentedControl::enabledSegmentUnder(const std::shared_ptr<UITouch> &touch) {
  const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
  const NSInteger index = segmentIndexAtPoint(touch->locationInView(self));
  return index >= 0 && m_segments[std::size_t(index)]->m_enabled ? index : UISegmentedControlNoSegment;
}

void UISegmentedControl::setHighlightedSegment(NSInteger index) {
  if (index == m_highlightedIndex) return;
  m_highlightedIndex = index;
  updateSegmentStates();
}

bool UISegmentedControl::beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                                const std::shared_ptr<UIEvent> &) {
  const NSInteger index = enabledSegmentUnder(touch);
  setHighlightedSegment(index);
  return index != UISegmentedControlNoSegment;
}

bool UISegmentedControl::continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                                   const std::shared_ptr<UIEvent> &) {
  setHighlightedSegment(enabledSegmentUnder(touch));
  return true;
}

void UISegmentedControl::endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &) {
  const NSInteger index = enabledSegmentUnder(touch);
  setHighlightedSegment(UISegmentedControlNoSegment);
  if (index == UISegmentedControlNoSegment) return;
  if (m_momentary) {
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(UIControlEventValueChanged);
    setSelectedSegmentIndex(UISegmentedControlNoSegment);
    return;
  }
  if (index == m_selectedIndex) return;
  setSelectedSegmentIndex(index);
  sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISegmentedControl::cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &) {
  setHighlightedSegment(UISegmentedControlNoSegment);
}

QString UISegment::ownAccessibilityLabel() const {
  if (const auto &label = accessibilitySettings().label) return *label;
  if (!m_title.isEmpty()) return m_title;
  return m_image ? m_image->accessibilityLabel() : QString();
}

UIAccessibilityTraits UISegment::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(
      UIAccessibilityTraitButton | (m_selected ? UIAccessibilityTraitSelected : UIAccessibilityTraitNone) |
      (m_enabled ? UIAccessibilityTraitNone : UIAccessibilityTraitNotEnabled));
}

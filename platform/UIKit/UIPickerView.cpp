#include "UIPickerView.h"

#include "UIFont.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "UITouch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {
constexpr CGFloat kFontSize = 21;
constexpr CGFloat kRowPadding = 4; // between a row's text and its component's edges
// Rows closer to the rim than this angle are not shown: they would be squeezed to nothing.
constexpr CGFloat kRimAngle = std::numbers::pi / 2 - 0.05;
} // namespace

// One component: a scroll view over a column of virtual rows. Row r sits at r × kRowHeight in the
// content, and the insets let the first and the last row reach the middle. The rows shown are
// drawn as on a drum: a row's distance from the middle along the content is an arc, placed at
// the arc's sine and squeezed by its cosine.
class UIPickerView::Wheel : public UIScrollView, public UIScrollViewDelegate {
public:
  Wheel(UIPickerView &picker, NSInteger component) : m_picker(picker.self()), m_component(component) {}

  // Once made: the look reaches the layer, which needs the wheel shared.
  void setUp() {
    setDelegate(std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<Wheel>(shared_from_this())));
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
    setAlwaysBounceVertical(true);
    setScrollsToTop(false);
    setDelaysContentTouches(false);
    setClipsToBounds(true);
  }

  NSInteger component() const { return m_component; }
  NSInteger rows() const { return m_rows; }
  NSInteger selected() const { return m_selected; }
  std::size_t labelCount() const { return m_shown.size() + m_spare.size(); }

  // A new row count: the selection stays within it; every shown title is asked again.
  void setRows(NSInteger rows) {
    m_rows = std::max<NSInteger>(0, rows);
    m_selected = m_rows == 0 ? -1 : std::clamp<NSInteger>(m_selected, 0, m_rows - 1);
    forgetTitles();
    place(true);
  }

  // Every shown row is asked for its title again at the next layout.
  void forgetTitles() {
    m_forget = true;
    m_retile = true;
    setNeedsLayout();
  }

  // The geometry for the wheel's frame; the offset goes to the selected row unless the wheel moves.
  void place(bool resetOffset) {
    const CGSize size = bounds().size;
    const CGFloat inset = std::max<CGFloat>(0, (size.height - kRowHeight) / 2);
    setContentInset({inset, 0, inset, 0});
    setContentSize({size.width, CGFloat(m_rows) * kRowHeight});
    if (resetOffset && !isTracking() && !isDragging() && !isDecelerating() && !m_animating)
      setContentOffset({0, offsetForRow(std::max<NSInteger>(0, m_selected))});
    setNeedsLayout();
  }

  void select(NSInteger row, bool animated) {
    if (m_rows == 0) return;
    m_selected = std::clamp<NSInteger>(row, 0, m_rows - 1);
    m_userMoved = false;
    m_animating = animated;
    setContentOffsetAnimated({0, offsetForRow(m_selected)}, animated);
    if (!animated) m_animating = false;
  }

  CGFloat offsetForRow(NSInteger row) const { return CGFloat(row) * kRowHeight - contentInset().top; }

  NSInteger rowAtOffset(CGFloat y) const {
    if (m_rows == 0) return -1;
    return std::clamp<NSInteger>(NSInteger(std::lround((y + contentInset().top) / kRowHeight)), 0, m_rows - 1);
  }

  void layoutSubviews() override {
    UIScrollView::layoutSubviews();
    tile();
  }

  // Labels for the rows on the drum now: rows leaving give theirs up for reuse, and only rows
  // coming into view are asked for a title. A title's caller may reload or turn the wheel; the
  // rows are then placed once more.
  void tile() {
    if (m_tiling) {
      m_retile = true;
      return;
    }
    m_tiling = true;
    for (int pass = 0; pass < 2; ++pass) {
      m_retile = false;
      tileOnce();
      if (!m_retile) break;
    }
    m_tiling = false;
    if (m_retile) setNeedsLayout();
  }

  void tileOnce() {
    const auto picker = m_picker.lock();
    const CGSize size = bounds().size;
    const CGFloat radius = size.height / 2;
    if (m_forget || !picker || m_rows == 0 || radius <= 0) {
      m_forget = false;
      for (auto &[row, label] : m_shown)
        giveUp(label);
      m_shown.clear();
      if (!picker || m_rows == 0 || radius <= 0) return;
    }
    const CGFloat middle = contentOffset().y + radius;
    const CGFloat reach = radius * kRimAngle;
    const NSInteger first = std::max<NSInteger>(0, NSInteger(std::ceil((middle - reach) / kRowHeight - 0.5)));
    const NSInteger last = std::min<NSInteger>(m_rows - 1, NSInteger(std::floor((middle + reach) / kRowHeight - 0.5)));
    for (auto it = m_shown.begin(); it != m_shown.end();) {
      if (it->first >= first && it->first <= last) {
        ++it;
        continue;
      }
      giveUp(it->second);
      it = m_shown.erase(it);
    }
    for (NSInteger row = first; row <= last && row < m_rows; ++row) {
      UILabelPtr label;
      if (const auto it = m_shown.find(row); it != m_shown.end()) {
        label = it->second;
      } else {
        label = takeLabel();
        label->setText(picker->titleFor(row, m_component));
        label->setHidden(false);
        m_shown.emplace(row, label);
      }
      const CGFloat angle = ((CGFloat(row) + 0.5) * kRowHeight - middle) / radius;
      label->setBounds({{0, 0}, {std::max<CGFloat>(0, size.width - 2 * kRowPadding), kRowHeight}});
      label->setCenter({size.width / 2, middle + radius * std::sin(angle)});
      label->setTransform(CGAffineTransformMakeScale(1, std::cos(angle)));
      label->setAlpha(std::pow(std::cos(angle), 1.5));
    }
  }

  // UIScrollViewDelegate: the user's turns come to rest on a row.
  void scrollViewWillBeginDragging(const UIScrollViewPtr &) override {
    m_userMoved = true;
    m_animating = false;
  }
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &, CGPoint,
                                                                CGPoint *target) override {
    target->y = offsetForRow(rowAtOffset(target->y));
  }
  void scrollViewDidEndDraggingWillDecelerate(const UIScrollViewPtr &, bool decelerate) override {
    if (!decelerate) settle();
  }
  void scrollViewDidEndDecelerating(const UIScrollViewPtr &) override {
    // A finger that stops the wheel ends the deceleration; the wheel rests once it lets go.
    if (!isTracking()) settle();
  }
  void scrollViewDidEndScrollingAnimation(const UIScrollViewPtr &) override {
    m_animating = false;
    if (m_userMoved) settle();
  }

  // A finger that lifts without dragging: on a wheel it stopped between rows the wheel turns to
  // the nearest one; on a resting wheel, a tap on another row turns the wheel to it.
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    (void)touches, (void)event;
    m_touchStopped = touchStoppedMotion();
  }
  // The wheel's touches stay with it: a row it sits in is not selected by them.
  void touchesMovedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {}
  void touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {
    m_touchStopped = false;
  }
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    (void)event;
    if (touches.empty() || m_rows == 0 || isDragging()) return;
    const CGPoint p = touches.front()->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
    NSInteger row = rowAtOffset(contentOffset().y);
    if (!m_touchStopped) {
      const CGFloat radius = bounds().size.height / 2;
      const CGFloat middle = contentOffset().y + radius;
      const CGFloat arc = radius * std::asin(std::clamp<CGFloat>((p.y - middle) / radius, -1, 1));
      row = rowAtOffset(middle + arc - radius);
    }
    m_touchStopped = false;
    m_userMoved = true;
    if (contentOffset().y == offsetForRow(row)) {
      if (row != m_selected) settle();
      m_userMoved = false;
      return;
    }
    m_animating = true;
    setContentOffsetAnimated({0, offsetForRow(row)}, true);
  }

private:
  void settle() {
    if (!m_userMoved) return;
    const NSInteger row = rowAtOffset(contentOffset().y);
    if (contentOffset().y != offsetForRow(row)) {
      m_animating = true;
      setContentOffsetAnimated({0, offsetForRow(row)}, true);
      return;
    }
    m_userMoved = false;
    m_selected = row;
    if (auto picker = m_picker.lock()) picker->wheelCameToRest(*this, row);
  }

  void giveUp(const UILabelPtr &label) {
    label->setHidden(true);
    m_spare.push_back(label);
  }

  UILabelPtr takeLabel() {
    if (!m_spare.empty()) {
      UILabelPtr label = m_spare.back();
      m_spare.pop_back();
      return label;
    }
    auto label = std::make_shared<UILabel>();
    label->setUserInteractionEnabled(false);
    label->setFont(UIFont::systemFontOfSize(kFontSize));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::clearColor());
    addSubview(label);
    return label;
  }

  std::weak_ptr<UIPickerView> m_picker;
  NSInteger m_component;
  NSInteger m_rows = 0;
  NSInteger m_selected = -1;
  bool m_userMoved = false;    // the user turned the wheel; it has not come to rest yet
  bool m_animating = false;    // turning to a row in an animation
  bool m_touchStopped = false; // the finger down now stopped the wheel
  bool m_tiling = false;       // placing rows (and asking titles) now
  bool m_retile = false;       // something changed while placing rows
  bool m_forget = false;       // the shown titles are stale
  std::map<NSInteger, UILabelPtr> m_shown;
  std::vector<UILabelPtr> m_spare;
};

UIPickerView::UIPickerView(const CGRect &frame) : UIView(frame) {}

void UIPickerView::addBands() {
  if (m_bandTop) return;
  const UIColorPtr line = UIColor::colorWithRed(0.78, 0.78, 0.8, 1);
  m_bandTop = std::make_shared<UIView>();
  m_bandBottom = std::make_shared<UIView>();
  for (const auto &band : {m_bandTop, m_bandBottom}) {
    band->setBackgroundColor(line);
    band->setUserInteractionEnabled(false);
    addSubview(band);
  }
}

UIPickerView::~UIPickerView() = default;

UIPickerViewPtr UIPickerView::self() const {
  return std::static_pointer_cast<UIPickerView>(const_cast<UIPickerView *>(this)->shared_from_this());
}

void UIPickerView::setDataSource(const std::weak_ptr<UIPickerViewDataSource> &dataSource) {
  m_dataSource = dataSource;
  m_loaded = false;
  setNeedsLayout();
}

void UIPickerView::setDelegate(const std::weak_ptr<UIPickerViewDelegate> &delegate) {
  m_delegate = delegate;
  m_loaded = false;
  setNeedsLayout();
}

void UIPickerView::load() const {
  if (m_loaded) return;
  m_loaded = true;
  const_cast<UIPickerView *>(this)->reloadAllComponents();
}

void UIPickerView::reloadAllComponents() {
  m_loaded = true;
  addBands();
  const UIPickerViewPtr keep = self();
  const auto source = dataSource();
  const NSInteger count = source ? std::max<NSInteger>(0, source->numberOfComponentsInPickerView(keep)) : 0;
  while (NSInteger(m_wheels.size()) > count) {
    m_wheels.back()->removeFromSuperview();
    m_wheels.pop_back();
  }
  while (NSInteger(m_wheels.size()) < count) {
    auto wheel = std::make_shared<Wheel>(*this, NSInteger(m_wheels.size()));
    wheel->setUp();
    insertSubviewBelowSubview(wheel, m_bandTop);
    m_wheels.push_back(wheel);
  }
  // Counts first, as a data source may answer one from the other.
  std::vector<NSInteger> rows;
  for (NSInteger c = 0; c < count; ++c)
    rows.push_back(source->numberOfRowsInComponent(keep, c));
  for (NSInteger c = 0; c < count && c < NSInteger(m_wheels.size()); ++c)
    m_wheels[std::size_t(c)]->setRows(rows[std::size_t(c)]);
  setNeedsLayout();
}

void UIPickerView::reloadComponent(NSInteger component) {
  load();
  if (component < 0 || component >= NSInteger(m_wheels.size())) return;
  const auto source = dataSource();
  const NSInteger rows = source ? source->numberOfRowsInComponent(self(), component) : 0;
  if (component < NSInteger(m_wheels.size())) m_wheels[std::size_t(component)]->setRows(rows);
}

NSInteger UIPickerView::numberOfComponents() const {
  load();
  return NSInteger(m_wheels.size());
}

NSInteger UIPickerView::numberOfRowsInComponent(NSInteger component) const {
  load();
  if (component < 0 || component >= NSInteger(m_wheels.size())) return 0;
  return m_wheels[std::size_t(component)]->rows();
}

void UIPickerView::selectRowInComponentAnimated(NSInteger row, NSInteger component, bool animated) {
  load();
  if (component < 0 || component >= NSInteger(m_wheels.size())) return;
  const auto wheel = m_wheels[std::size_t(component)];
  // A wheel not laid out yet turns to its row when it is.
  wheel->select(row, animated && wheel->bounds().size.height > 0);
}

NSInteger UIPickerView::selectedRowInComponent(NSInteger component) const {
  load();
  if (component < 0 || component >= NSInteger(m_wheels.size())) return -1;
  return m_wheels[std::size_t(component)]->selected();
}

QString UIPickerView::titleFor(NSInteger row, NSInteger component) {
  const auto d = delegate();
  return d ? d->titleForRowForComponent(self(), row, component) : QString();
}

void UIPickerView::wheelCameToRest(Wheel &wheel, NSInteger row) {
  const UIPickerViewPtr keep = self();
  if (auto d = delegate()) d->didSelectRowInComponent(keep, row, wheel.component());
}

void UIPickerView::layoutSubviews() {
  load();
  placeWheels();
}

void UIPickerView::placeWheels() {
  addBands();
  const CGSize size = bounds().size;
  // A snapshot: the delegate asked for widths may reload the picker.
  const auto wheels = m_wheels;
  const auto count = NSInteger(wheels.size());
  const UIPickerViewPtr keep = self();
  const auto d = delegate();
  const CGFloat share =
      count > 0 ? std::max<CGFloat>(0, (size.width - 2 * kMargin - kComponentSpacing * CGFloat(count - 1)) / count) : 0;
  std::vector<CGFloat> widths;
  CGFloat total = count > 0 ? kComponentSpacing * CGFloat(count - 1) : 0;
  for (NSInteger c = 0; c < count; ++c) {
    const std::optional<CGFloat> asked = d ? d->widthForComponent(keep, c) : std::nullopt;
    widths.push_back(std::max<CGFloat>(0, asked.value_or(share)));
    total += widths.back();
  }
  // The components sit side by side, centred as a group.
  CGFloat x = std::round((size.width - total) / 2);
  for (NSInteger c = 0; c < count; ++c) {
    const auto &wheel = wheels[std::size_t(c)];
    const CGRect frame{{x, 0}, {widths[std::size_t(c)], size.height}};
    const bool changed = !CGRectEqualToRect(wheel->UIView::frame(), frame);
    wheel->setFrame(frame);
    wheel->place(changed);
    x += widths[std::size_t(c)] + kComponentSpacing;
  }
  const CGFloat hairline = 1 / std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
  const CGFloat top = std::round((size.height - kRowHeight) / 2);
  m_bandTop->setFrame({{0, top}, {size.width, hairline}});
  m_bandBottom->setFrame({{0, top + kRowHeight - hairline}, {size.width, hairline}});
}

CGSize UIPickerView::sizeThatFits(const CGSize &size) const { return {size.width, kDefaultHeight}; }

std::size_t UIPickerView::rowViewCount() const {
  std::size_t n = 0;
  for (const auto &wheel : m_wheels)
    n += wheel->labelCount();
  return n;
}

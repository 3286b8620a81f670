#include "Views/QVSegmentedControl.h"
#include "Views/UIColor+QVAdditions.h"

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImageView.h"

#include <cmath>

namespace {
// The font slot of a state: highlighted, disabled and selected have their own, the rest share the
// normal one.
int fontSlot(UIControlState state) {
  switch (state) {
  case UIControlStateHighlighted: return 1;
  case UIControlStateDisabled: return 2;
  case UIControlStateSelected: return 3;
  default: return 0;
  }
}
} // namespace

void QVSegmentButton::setHighlighted(bool highlighted) {
  UIButton::setHighlighted(highlighted);
  if (highlightObserver) highlightObserver(*this);
}

QVSegmentedControl::QVSegmentedControl()
    : UIControl(CGRectMake(0, 0, 0, defaultHeightForStyle(0))), m_startingFont(UIFont::boldSystemFontOfSize(12)) {}

QVSegmentedControlPtr QVSegmentedControl::segmentedControlWithItems(const std::vector<Item> &items,
                                                                    UIControlEvents controlEvents) {
  auto control = std::make_shared<QVSegmentedControl>();
  control->m_items = items;
  control->m_controlEvents = controlEvents;
  control->makeSegments();
  return control;
}

void QVSegmentedControl::makeSegments() {
  for (const Item &item : m_items) {
    if (std::holds_alternative<std::monostate>(item)) continue;
    const QVSegmentButtonPtr button = makeButton();
    if (const auto *title = std::get_if<QString>(&item))
      button->setTitleForState(*title, UIControlStateNormal);
    else
      button->setImageForState(std::get<UIImagePtr>(item), UIControlStateNormal);
    m_buttons.push_back(button);
  }
  sizeToFit();
}

QVSegmentedControl::~QVSegmentedControl() {
  for (const QVSegmentButtonPtr &button : m_buttons)
    release(*button);
}

void QVSegmentedControl::release(QVSegmentButton &button) {
  button.highlightObserver = nullptr;
  button.removeTargetActionForControlEvents(nullptr, QString(), UIControlEventAllEvents);
}

QVSegmentButtonPtr QVSegmentedControl::makeButton() {
  auto button = std::make_shared<QVSegmentButton>();
  button->setAdjustsImageWhenHighlighted(false);
  button->setReversesTitleShadowWhenHighlighted(true);
  button->titleLabel()->setFont(m_startingFont);
  button->titleLabel()->setShadowOffset(CGSizeMake(0, 1));
  button->titleLabel()->setHighlightedTextColor(UIColor::whiteColor());
  button->setTitleColorForState(QV::colorWithRGB(83, 91, 98), UIControlStateNormal);
  button->setTitleColorForState(QV::colorWithRGB(255, 255, 255), UIControlStateSelected);
  button->setTitleColorForState(QV::colorWithRGB(152, 156, 159), UIControlStateDisabled);
  button->setTitleShadowColorForState(UIColor::clearColor(), UIControlStateNormal);
  // The button is its own registration's target: the control outlives no registration, it takes
  // them all back when it goes (and when the segment is removed).
  button->addTargetActionForControlEvents(
      button, QStringLiteral("tappedSegment:"),
      [this](const std::shared_ptr<void> &, const UIControlPtr &sender, const std::shared_ptr<UIEvent> &) {
        tappedSegment(std::dynamic_pointer_cast<QVSegmentButton>(sender));
      },
      m_controlEvents);
  button->highlightObserver = [this](QVSegmentButton &b) { highlightChanged(b); };
  highlightChanged(*button);
  return button;
}

void QVSegmentedControl::highlightChanged(QVSegmentButton &button) const {
  const bool highlighted = button.isHighlighted();
  button.titleLabel()->setHighlighted(highlighted);
  button.titleLabel()->setShadowOffset(highlighted ? CGSizeMake(0, 0) : CGSizeMake(0, 1));
}

void QVSegmentedControl::setSegmentedControlStyle(NSInteger style) {
  if (style == m_style) return;
  m_style = style;
  sizeToFit();
}

void QVSegmentedControl::insertButton(const QVSegmentButtonPtr &button, const Item &item, NSUInteger index) {
  // Inserted as its own copy: gcc's Release build takes the copying insert's temporary for unset.
  m_items.insert(m_items.begin() + NSInteger(std::min<NSUInteger>(index, m_items.size())), Item(item));
  m_buttons.insert(m_buttons.begin() + NSInteger(std::min<NSUInteger>(index, m_buttons.size())), button);
  setNeedsLayout();
}

void QVSegmentedControl::insertSegmentWithTitleAtIndex(const QString &title, NSUInteger index, bool) {
  const QVSegmentButtonPtr button = makeButton();
  button->setTitleForState(title, UIControlStateNormal);
  insertButton(button, title, index);
}

void QVSegmentedControl::insertSegmentWithImageAtIndex(const UIImagePtr &image, NSUInteger index, bool) {
  const QVSegmentButtonPtr button = makeButton();
  button->setImageForState(image, UIControlStateNormal);
  insertButton(button, QString(""), index);
}

void QVSegmentedControl::removeSegmentAtIndex(NSUInteger index, bool) {
  if (index < m_items.size()) m_items.erase(m_items.begin() + NSInteger(index));
  if (index < m_buttons.size()) {
    // The highlight observation ends with the segment, whoever still holds its button.
    release(*m_buttons[index]);
    m_buttons[index]->removeFromSuperview();
    m_buttons.erase(m_buttons.begin() + NSInteger(index));
  }
  setNeedsLayout();
}

void QVSegmentedControl::removeAllSegments() {
  for (const QVSegmentButtonPtr &button : m_buttons) {
    release(*button);
    button->removeFromSuperview();
  }
  m_items.clear();
  m_buttons.clear();
  setSelectedSegmentIndex(-1);
  setNeedsLayout();
}

void QVSegmentedControl::setTitleForSegmentAtIndex(const QString &title, NSUInteger index) {
  if (auto *b = at(index)) b->setTitleForState(title, UIControlStateNormal);
}
QString QVSegmentedControl::titleForSegmentAtIndex(NSUInteger index) const {
  const auto *b = at(index);
  return b ? b->titleLabel()->text() : QString();
}
void QVSegmentedControl::setImageForSegmentAtIndex(const UIImagePtr &image, NSUInteger index) {
  if (auto *b = at(index)) b->setImageForState(image, UIControlStateNormal);
}
UIImagePtr QVSegmentedControl::imageForSegmentAtIndex(NSUInteger index) const {
  const auto *b = at(index);
  return b ? b->imageForState(UIControlStateNormal) : nullptr;
}
void QVSegmentedControl::setImageForStateForSegmentAtIndex(const UIImagePtr &image, UIControlState state,
                                                           NSUInteger index) {
  auto *b = at(index);
  if (!b) return;
  b->setImageForState(image, state);
  if (state == UIControlStateNormal && index < m_items.size() && std::holds_alternative<UIImagePtr>(m_items[index]))
    m_items[index] = image;
}
void QVSegmentedControl::setTitleColorForStateForSegmentAtIndex(const UIColorPtr &color, UIControlState state,
                                                                NSUInteger index) {
  auto *b = at(index);
  if (!b) return;
  b->setTitleColorForState(color, state);
  if (state == UIControlStateHighlighted) b->titleLabel()->setHighlightedTextColor(color);
}
void QVSegmentedControl::setTitleShadowColorForStateForSegmentAtIndex(const UIColorPtr &color, UIControlState state,
                                                                      NSUInteger index) {
  if (auto *b = at(index)) b->setTitleShadowColorForState(color, state);
}
void QVSegmentedControl::setTitleFontForSegmentAtIndex(const UIFontPtr &font, NSUInteger index) {
  setTitleFontForStateForSegmentAtIndex(font, UIControlStateNormal, index);
}
void QVSegmentedControl::setTitleFontForStateForSegmentAtIndex(const UIFontPtr &font, UIControlState state,
                                                               NSUInteger index) {
  auto *b = at(index);
  if (!b) return;
  b->fonts[std::size_t(fontSlot(state))] = font;
  updateFontForButton(*b, true);
}
UILabelPtr QVSegmentedControl::titleLabelForSegmentAtIndex(NSUInteger index) const {
  const auto *b = at(index);
  return b ? b->titleLabel() : nullptr;
}
void QVSegmentedControl::setAccessibilityLabelForSegmentAtIndex(const QString &label, NSUInteger index) {
  if (auto *b = at(index)) b->setAccessibilityLabel(label);
}
void QVSegmentedControl::setTagForSegmentAtIndex(NSInteger tag, NSUInteger index) {
  if (auto *b = at(index)) b->setTag(tag);
}
NSInteger QVSegmentedControl::tagForSegmentAtIndex(NSUInteger index) const {
  const auto *b = at(index);
  return b ? b->tag() : 0;
}
NSInteger QVSegmentedControl::segmentIndexForSegmentWithTag(NSInteger tag) const {
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i]->tag() == tag) return NSInteger(i);
  return NSNotFound;
}
void QVSegmentedControl::setWidthForSegmentAtIndex(CGFloat width, NSUInteger index) {
  auto *b = at(index);
  if (!b) return;
  CGRect frame = b->frame();
  frame.size.width = width;
  b->setFrame(frame);
  align();
}
CGFloat QVSegmentedControl::widthForSegmentAtIndex(NSUInteger index) const {
  const auto *b = at(index);
  return b ? b->frame().size.width : 0;
}
void QVSegmentedControl::setContentOffsetForSegmentAtIndex(CGSize offset, NSUInteger index) {
  if (auto *b = at(index)) b->setContentEdgeInsets(UIEdgeInsets{offset.height, offset.width, 0, 0});
}
CGSize QVSegmentedControl::contentOffsetForSegmentAtIndex(NSUInteger index) const {
  const auto *b = at(index);
  return b ? CGSizeMake(b->contentEdgeInsets().left, b->contentEdgeInsets().top) : CGSizeZero;
}
void QVSegmentedControl::setEnabledForSegmentAtIndex(bool enabled, NSUInteger index) {
  if (auto *b = at(index)) b->setEnabled(enabled);
}
bool QVSegmentedControl::isEnabledForSegmentAtIndex(NSUInteger index) const {
  const auto *b = at(index);
  return b && b->isEnabled();
}

void QVSegmentedControl::setSelectedSegmentIndices(const std::set<NSUInteger> &indices) {
  if (indices == m_selected) return;
  m_selected = indices;
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    m_buttons[i]->setSelected(m_selected.contains(i));
  updateAppearance();
}

NSInteger QVSegmentedControl::selectedSegmentIndex() const {
  if (m_allowsMultiple) return -1;
  return m_selected.empty() ? NSNotFound : NSInteger(*m_selected.begin());
}

// An index naming no segment (-1 too) selects none, and is what the index answers then.
void QVSegmentedControl::setSelectedSegmentIndex(NSInteger index) { setSelectedSegmentIndices({NSUInteger(index)}); }

void QVSegmentedControl::setAllowsMultipleSelection(bool allows) {
  if (allows == m_allowsMultiple) return;
  m_allowsMultiple = allows;
  updateAppearance();
}

void QVSegmentedControl::setAllowsEmptySelection(bool allows) {
  if (allows == m_allowsEmpty) return;
  m_allowsEmpty = allows;
  updateAppearance();
}

void QVSegmentedControl::tappedSegment(const QVSegmentButtonPtr &button) {
  if (!button) return;
  const auto it = std::find(m_buttons.begin(), m_buttons.end(), button);
  if (it == m_buttons.end()) return;
  const auto index = NSUInteger(it - m_buttons.begin());
  m_lastPressed = NSInteger(index);
  std::set<NSUInteger> selection;
  if (m_momentary) {
  } else if (m_allowsMultiple) {
    selection = m_selected;
    if (!selection.erase(index)) selection.insert(index);
    if (selection.empty() && !m_allowsEmpty) selection.insert(index);
  } else if (m_allowsEmpty) {
    if (!m_selected.contains(index)) selection.insert(index);
  } else {
    selection.insert(index);
  }
  setSelectedSegmentIndices(selection);
  // Sent on every tap, changed or not; a target may remove itself while they go out.
  const auto targets = allTargets();
  for (const auto &target : targets)
    for (const UIControlEvents event : {UIControlEventValueChanged, UIControlEventTouchUpInside})
      for (const QString &action : actionsForTargetForControlEvent(target, event))
        sendActionToForEvent(action, target, nullptr);
  updateAppearance();
}

void QVSegmentedControl::setBackgroundImageForState(const UIImagePtr &image, UIControlState state) {
  if (state != UIControlStateNormal && state != UIControlStateSelected) return;
  UIImagePtr stored = image;
  if (image && (image->leftCapWidth() == 0 || image->topCapHeight() == 0)) {
    const CGSize size = image->size();
    const NSInteger left = image->leftCapWidth() >= 1 ? image->leftCapWidth() : NSInteger((size.width - 1) * 0.5);
    const NSInteger top = image->topCapHeight() >= 1 ? image->topCapHeight() : NSInteger((size.height - 1) * 0.5);
    stored = image->stretchableImageWithLeftCapWidth(left, top);
  }
  UIImagePtr &slot = state == UIControlStateNormal ? m_background : m_backgroundSelected;
  if (slot == image ||
      (slot && stored && slot->CGImage() == stored->CGImage() && slot->capInsets() == stored->capInsets()))
    return;
  slot = stored;
  if (state == UIControlStateSelected)
    for (const QVSegmentButtonPtr &button : m_buttons)
      button->setAdjustsImageWhenHighlighted(true);
  updateAppearance();
}

UIImagePtr QVSegmentedControl::backgroundImageForState(UIControlState state) const {
  return state == UIControlStateNormal     ? m_background
         : state == UIControlStateSelected ? m_backgroundSelected
                                           : nullptr;
}

void QVSegmentedControl::setDividerImage(const UIImagePtr &image) {
  if (image == m_divider) return;
  m_divider = image;
  updateAppearance();
}

void QVSegmentedControl::setAdjustsImageWhenHighlighted(bool adjusts) {
  for (const QVSegmentButtonPtr &button : m_buttons) {
    button->setAdjustsImageWhenHighlighted(adjusts);
    if (adjusts && m_allowsEmpty)
      button->setBackgroundImageForState(button->backgroundImageForState(UIControlStateNormal), UIControlStateSelected);
  }
}

CGSize QVSegmentedControl::sizeThatFits(const CGSize &) const {
  CGFloat width = 0;
  for (const QVSegmentButtonPtr &button : m_buttons)
    width += button->frame().size.width;
  return {width, defaultHeightForStyle(m_style)};
}

UIImagePtr QVSegmentedControl::controllerImageForState(UIControlState state) const {
  const UIImagePtr &image = state == UIControlStateSelected ? m_backgroundSelected : m_background;
  const CGSize size = bounds().size;
  if (!image || size.width <= 0 || size.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
  image->drawInRect({CGPointZero, size});
  const UIImagePtr drawn = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return drawn ? UIImage::imageWithCGImage(drawn->CGImage(), image->scale(), image->imageOrientation()) : nullptr;
}

void QVSegmentedControl::updateAppearance() {
  const auto subviews = this->subviews();
  for (const UIViewPtr &view : subviews)
    view->removeFromSuperview();
  if (m_buttons.empty()) return;
  const UIImagePtr normal = controllerImageForState(UIControlStateNormal);
  const UIImagePtr selected = controllerImageForState(UIControlStateSelected);
  const CGFloat w = std::round(bounds().size.width / CGFloat(m_buttons.size())), h = bounds().size.height;
  const auto slice = [](const UIImagePtr &image, CGFloat x, CGFloat w, CGFloat h) -> UIImagePtr {
    if (!image) return nullptr;
    const CGFloat s = image->scale();
    const CGImageRef cut = CGImageCreateWithImageInRect(image->CGImage(), CGRectMake(x * s, 0, w * s, h * s));
    return cut ? UIImage::imageWithCGImage(cut, s, image->imageOrientation()) : nullptr;
  };
  CGFloat x = 0;
  for (const QVSegmentButtonPtr &button : m_buttons) {
    button->setBackgroundImageForState(slice(normal, x, w, h), UIControlStateNormal);
    button->setBackgroundImageForState(slice(selected, x, w, h), UIControlStateSelected);
    if (m_textSelectedColor) button->setTitleColorForState(m_textSelectedColor, UIControlStateSelected);
    if (m_textNormalColor) button->setTitleColorForState(m_textNormalColor, UIControlStateNormal);
    addSubview(button);
    x += w;
    if (m_divider) {
      addSubview(std::make_shared<UIImageView>(m_divider));
      this->subviews().back()->setFrame(CGRectMake(x, 0, m_divider->size().width, h));
      x += m_divider->size().width;
    }
    updateFontForButton(*button, false);
  }
  // No divider after the last segment.
  if (m_divider) this->subviews().back()->removeFromSuperview();
}

void QVSegmentedControl::updateFontForButton(QVSegmentButton &button, bool forced) const {
  const UIControlState state = button.state();
  if (!forced && state == button.fontState) return;
  button.fontState = state;
  UIFontPtr font;
  if (state == UIControlStateSelected || state == UIControlStateDisabled || state == UIControlStateHighlighted)
    font = button.fonts[std::size_t(fontSlot(state))];
  if (!font) font = button.fonts[0];
  if (!font) font = m_startingFont;
  button.titleLabel()->setFont(font);
}

void QVSegmentedControl::align() {
  for (std::size_t i = 1; i < m_buttons.size(); ++i) {
    const CGRect previous = m_buttons[i - 1]->frame();
    m_buttons[i]->setFrame(
        {{CGRectGetMaxX(previous) + 1, m_buttons[i]->frame().origin.y}, m_buttons[i]->bounds().size});
  }
}

void QVSegmentedControl::layoutSubviews() {
  UIControl::layoutSubviews();
  if (!m_buttons.empty()) {
    const CGFloat w = std::round(frame().size.width / CGFloat(m_buttons.size()));
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
      m_buttons[i]->setFrame(CGRectMake(CGFloat(i) * (w + 1), 0, w, frame().size.height));
  }
  updateAppearance();
}

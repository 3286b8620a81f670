#pragma once
// The view a navigation bar or toolbar shows for a bar button item that has no custom view: the
// title, image or system glyph in the item's tint, over the item's background image for its state
// and the bar's metrics. A touch highlights it; lifting inside runs its tap (the item's action, or
// the bar's back step for a back button). Also the pieces the bars share: default colours, heights
// and a cache of item views that follows the items' changes.

#include "UIBarButtonItem.h"
#include "UIDeviceProfile.h"

#include <functional>
#include <map>

class _UIBarButtonItemView;
using _UIBarButtonItemViewPtr = std::shared_ptr<_UIBarButtonItemView>;

class _UIBarButtonItemView : public UIControl {
public:
  enum Kind { Toolbar, Navigation, Back };
  static _UIBarButtonItemViewPtr make(const UIBarButtonItemPtr &item, Kind kind, std::function<void()> tap);

  UIBarButtonItemPtr item() const { return m_item; }
  Kind kind() const { return m_kind; }
  // The back button's words ("Back" when the previous item's title does not fit).
  QString title() const;
  void setBackTitle(const QString &title);
  UIBarMetrics barMetrics() const { return m_metrics; }
  void setBarMetrics(UIBarMetrics metrics);
  // The colour of titles and glyphs: the item's tint, else the view's.
  UIColorPtr contentColor() const;
  QVariantMap titleAttributes() const;
  // The content's width plus the padding on each side; the item's width when it has one.
  CGFloat preferredWidth() const;
  // The item's image, its landscape one in compact bars when it has one.
  UIImagePtr shownImage() const;

  void drawRect(const CGRect &rect) override;
  void tintColorDidChange() override { setNeedsDisplay(); }
  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override {
    return !isOwnTap(recognizer);
  }

  static constexpr CGFloat kPadding = 6;       // each side of the content
  static constexpr CGFloat kGlyphSize = 22;    // system glyphs
  static constexpr CGFloat kChevronWidth = 13; // the back button's arrow and its gap
  static constexpr CGFloat kHighlightedAlpha = 0.2;
  static constexpr CGFloat kDisabledAlpha = 0.35;
  static constexpr CGFloat kTitleFontSize = 17;

protected:
  void stateDidChange() override { setNeedsDisplay(); }
  // A button that says its item's label, else its title, else its image's label.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  QString ownAccessibilityLabel() const override;
  UIAccessibilityTraits ownAccessibilityTraits() const override;

private:
  _UIBarButtonItemView(const UIBarButtonItemPtr &item, Kind kind, std::function<void()> tap);
  CGFloat contentWidth() const;

  UIBarButtonItemPtr m_item;
  Kind m_kind;
  std::function<void()> m_tap;
  QString m_backTitle;
  UIBarMetrics m_metrics = UIBarMetricsDefault;
};

namespace platform {
// The heights of bars of the current device: compact on a phone in landscape.
CGFloat navigationBarHeight();
CGFloat toolbarHeight();
bool barsAreCompact();
// What a bar without a background image fills with: its bar tint, else its style's colour, see
// through when translucent.
UIColorPtr barBackgroundColor(UIBarStyle style, bool translucent, const UIColorPtr &barTint);
// The hairline between a bar and the content, one device pixel.
UIColorPtr barHairlineColor(UIBarStyle style);
CGFloat hairlineThickness();

// Lays the bar out again; animated and on screen, its new look dissolves in over the old one.
void relayoutBar(UIView &bar, bool animated, double duration);
// The delegate's positionForBar: for the bar (a view that is a UIBarPositioning); Any without one.
UIBarPosition askBarPosition(const UIView &bar, const std::shared_ptr<UIBarPositioningDelegate> &delegate);

// Images of a bar by position and metrics.
class BarImages {
public:
  void set(const UIImagePtr &image, NSInteger position, NSInteger metrics);
  // What was set for exactly these.
  UIImagePtr exact(NSInteger position, NSInteger metrics) const;
  // The best match: the metrics at the position, then at Any, then the default metrics likewise.
  UIImagePtr lookUp(NSInteger position, NSInteger metrics) const;

private:
  std::map<std::pair<NSInteger, NSInteger>, UIImagePtr> m_images;
};

// The views a bar shows for its bar button items, kept per item while the item stays on the bar,
// each item watched so that its changes reach the bar.
class BarItemViews {
public:
  using Changed = std::function<void(const QString &key)>;
  BarItemViews(std::weak_ptr<const void> owner, Changed changed)
      : m_owner(std::move(owner)), m_changed(std::move(changed)) {}
  ~BarItemViews();
  // The view for the item: its custom view, a made view, or null for a space.
  UIViewPtr viewFor(const UIBarButtonItemPtr &item, _UIBarButtonItemView::Kind kind, UIBarMetrics metrics,
                    const std::function<void()> &tap);
  // Forgets the items not in the list (their views leave the bar, their watching ends).
  void keepOnly(const std::vector<UIBarButtonItemPtr> &items);

private:
  std::weak_ptr<const void> m_owner;
  Changed m_changed;
  std::map<UIBarButtonItem *, std::pair<UIBarButtonItemPtr, _UIBarButtonItemViewPtr>> m_views;
};
} // namespace platform

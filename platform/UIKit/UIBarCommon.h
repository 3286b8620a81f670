#pragma once
// Values the bars, their items and the controls placed in bars share: metrics, positions, styles,
// and the positioning protocols through which a bar learns where it sits.

#include "UIGeometry.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum UIBarMetrics : NSInteger {
  UIBarMetricsDefault = 0,
  UIBarMetricsCompact = 1, // bars of a phone in landscape
  UIBarMetricsDefaultPrompt = 101,
  UIBarMetricsCompactPrompt = 102,
};
// The compact pair counts as compact (any value other than the default ones, as callers pass it).
inline bool UIBarMetricsIsCompact(NSInteger metrics) {
  return metrics != UIBarMetricsDefault && metrics != UIBarMetricsDefaultPrompt;
}

enum UIBarPosition : NSInteger {
  UIBarPositionAny = 0,
  UIBarPositionBottom = 1,
  UIBarPositionTop = 2,
  UIBarPositionTopAttached = 3, // at the top of the screen: the bar's background reaches up under the status bar
};
using UIToolbarPosition = NSInteger;
inline constexpr UIToolbarPosition UIToolbarPositionAny = 0;
inline constexpr UIToolbarPosition UIToolbarPositionBottom = 1;
inline constexpr UIToolbarPosition UIToolbarPositionTop = 2;

enum UIBarStyle : NSInteger {
  UIBarStyleDefault = 0,
  UIBarStyleBlack = 1,
  UIBarStyleBlackOpaque = 1,
  UIBarStyleBlackTranslucent = 2,
};

struct UIOffset {
  CGFloat horizontal = 0, vertical = 0;
  friend bool operator==(const UIOffset &, const UIOffset &) = default;
};
inline constexpr UIOffset UIOffsetZero{};
inline constexpr UIOffset UIOffsetMake(CGFloat horizontal, CGFloat vertical) { return {horizontal, vertical}; }

// A bar that asks its delegate where it sits.
class UIBarPositioning {
public:
  virtual ~UIBarPositioning() = default;
  virtual UIBarPosition barPosition() const = 0;
};

class UIBarPositioningDelegate {
public:
  virtual ~UIBarPositioningDelegate() = default;
  // positionForBar:; a delegate that does not answer leaves the bar at its natural position (Any).
  virtual UIBarPosition positionForBar(const std::shared_ptr<UIBarPositioning> &bar) {
    (void)bar;
    return UIBarPositionAny;
  }
};

// The listeners to a bar item's or navigation item's changes: the bars (and controllers) showing
// it. Each is keyed by an owner held weakly and is dropped once its owner is gone.
class UIBarChangeObservers {
public:
  // The property that changed ("title", "image", "rightBarButtonItems", ...) and whether the
  // change was asked to animate.
  using Handler = std::function<void(const QString &key, bool animated)>;
  // A second add by the same owner replaces its handler.
  void add(const std::weak_ptr<const void> &owner, Handler handler);
  void remove(const void *owner);
  // Calls each live handler over a snapshot: a handler may add or remove observers.
  void notify(const QString &key, bool animated) const;
  std::size_t count() const;

private:
  struct Entry {
    const void *key;
    std::weak_ptr<const void> owner;
    std::shared_ptr<Handler> handler;
  };
  mutable std::vector<Entry> m_entries;
};

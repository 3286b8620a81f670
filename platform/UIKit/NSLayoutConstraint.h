#pragma once
// Layout constraints: linear relations between attributes of two views (item1.attribute1 relation
// multiplier * item2.attribute2 + constant), held by a view and solved per axis when that view
// lays out. Visual format strings make the usual chains of them.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObjCRuntime.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class UIView;
class NSLayoutConstraint;
using NSLayoutConstraintPtr = std::shared_ptr<NSLayoutConstraint>;

enum NSLayoutAttribute : NSInteger {
  NSLayoutAttributeNotAnAttribute = 0,
  NSLayoutAttributeLeft = 1,
  NSLayoutAttributeRight,
  NSLayoutAttributeTop,
  NSLayoutAttributeBottom,
  NSLayoutAttributeLeading,
  NSLayoutAttributeTrailing,
  NSLayoutAttributeWidth,
  NSLayoutAttributeHeight,
  NSLayoutAttributeCenterX,
  NSLayoutAttributeCenterY,
  NSLayoutAttributeBaseline,
};

enum NSLayoutRelation : NSInteger {
  NSLayoutRelationLessThanOrEqual = -1,
  NSLayoutRelationEqual = 0,
  NSLayoutRelationGreaterThanOrEqual = 1,
};

using UILayoutPriority = float;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;

using NSLayoutFormatOptions = NSUInteger;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllLeft = 1 << NSLayoutAttributeLeft;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllRight = 1 << NSLayoutAttributeRight;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllTop = 1 << NSLayoutAttributeTop;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllBottom = 1 << NSLayoutAttributeBottom;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllLeading = 1 << NSLayoutAttributeLeading;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllTrailing = 1 << NSLayoutAttributeTrailing;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllCenterX = 1 << NSLayoutAttributeCenterX;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllCenterY = 1 << NSLayoutAttributeCenterY;

// The views of a visual format by the names it writes.
using NSLayoutViews = QMap<QString, std::shared_ptr<UIView>>;

class NSLayoutConstraint {
public:
  // The standard gap between two views, and between a view and its superview's edge.
  static constexpr CGFloat kStandardSpacing = 8;
  static constexpr CGFloat kStandardSuperviewSpacing = 20;

  NSLayoutConstraint(const std::shared_ptr<UIView> &item1, NSLayoutAttribute attribute1, NSLayoutRelation relation,
                     const std::shared_ptr<UIView> &item2, NSLayoutAttribute attribute2, CGFloat multiplier,
                     CGFloat constant);
  static NSLayoutConstraintPtr constraintWithItem(const std::shared_ptr<UIView> &item1, NSLayoutAttribute attribute1,
                                                  NSLayoutRelation relation, const std::shared_ptr<UIView> &item2,
                                                  NSLayoutAttribute attribute2, CGFloat multiplier, CGFloat constant);
  // The constraints a visual format describes ("H:|-(m)-[a]-[b(==a)]-|", "V:[c(>=1@250)]"); metric
  // names stand for numbers. A format that does not parse, or names a view or metric that is not
  // given, logs why and answers no constraints.
  static std::vector<NSLayoutConstraintPtr> constraintsWithVisualFormat(const QString &format,
                                                                        NSLayoutFormatOptions options,
                                                                        const QVariantMap &metrics,
                                                                        const NSLayoutViews &views);

  std::shared_ptr<UIView> firstItem() const { return m_item1.lock(); }
  NSLayoutAttribute firstAttribute() const { return m_attribute1; }
  NSLayoutRelation relation() const { return m_relation; }
  std::shared_ptr<UIView> secondItem() const { return m_item2.lock(); }
  NSLayoutAttribute secondAttribute() const { return m_attribute2; }
  CGFloat multiplier() const { return m_multiplier; }
  CGFloat constant() const { return m_constant; }
  // A held constraint's new constant lays its view out again.
  void setConstant(CGFloat constant);
  UILayoutPriority priority() const { return m_priority; }
  void setPriority(UILayoutPriority priority) { m_priority = priority; }

  // The view holding the constraint (set by addConstraint).
  std::shared_ptr<UIView> holder() const { return m_holder.lock(); }
  void setHolder(const std::weak_ptr<UIView> &view) { m_holder = view; }

private:
  std::weak_ptr<UIView> m_item1, m_item2, m_holder;
  NSLayoutAttribute m_attribute1, m_attribute2;
  NSLayoutRelation m_relation;
  CGFloat m_multiplier, m_constant;
  UILayoutPriority m_priority = UILayoutPriorityRequired;
};

// Solves the constraints that `root` and its descendants hold and sets the frames of the views
// they move. `root` and views translating their autoresizing masks keep their frames; a view's
// intrinsic size holds where nothing else decides; what stays undecided keeps its frame.
void NSLayoutSolveConstraints(UIView &root);

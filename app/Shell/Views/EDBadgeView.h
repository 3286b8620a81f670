#pragma once
// A red badge with a count that touches pass through: the alert count on the teacher's avatar
// button.

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <QString>
#include <QVariant>

#include <memory>

class EDBadgeView;
using EDBadgeViewPtr = std::shared_ptr<EDBadgeView>;

class EDBadgeView : public UIView {
public:
  explicit EDBadgeView(const CGRect &frame = CGRectZero) : UIView(frame) {}
  // initWithFrame:badgeCount:.
  static EDBadgeViewPtr viewWithFrameBadgeCount(const CGRect &frame, const QVariant &badgeCount);

  // Made on first use.
  const UIImagePtr &badgeImage();
  const UIImageViewPtr &badgeView();
  const UILabelPtr &badgeLabel();

  // The number in the current locale's format.
  void setBadgeLabelNumber(const QVariant &number);
  // A null text hides the badge; any other, an empty one too, shows it.
  void setBadgeText(const QString &text);

  bool pointInsideWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) const override;

private:
  UIImagePtr m_badgeImage;
  UIImageViewPtr m_badgeView;
  UILabelPtr m_badgeLabel;
};

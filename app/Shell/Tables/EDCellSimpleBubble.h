#pragma once
// A browse row whose count sits in a bubble on the phone (plain grey text on the pad), hidden
// while the count is zero.

#include "Shell/Tables/EDTableViewCell.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

// The count bubble: a label centred over a stretched background picture, 15 points wider than
// its text when fitted.
class EDCellSimpleBubbleCount : public UIView {
public:
  explicit EDCellSimpleBubbleCount(const CGRect &frame = CGRectZero);
  static std::shared_ptr<EDCellSimpleBubbleCount> make(const CGRect &frame = CGRectZero);

  const UIImageViewPtr &backgroundView() const { return m_backgroundView; }
  const std::shared_ptr<UILabel> &labelView() const { return m_labelView; }
  QString text() const { return m_labelView->text(); }
  void setText(const QString &text);

  // The view becomes (0, 0, label width + 15, label height).
  void sizeToFit();
  void layoutSubviews() override;
  void didMoveToSuperview() override;

private:
  void attachSubviews();

  UIImageViewPtr m_backgroundView;
  std::shared_ptr<UILabel> m_labelView;
};

class EDCellSimpleBubble : public EDTableViewCell {
public:
  explicit EDCellSimpleBubble(UITableViewCellStyle style = UITableViewCellStyleDefault,
                              const QString &reuseIdentifier = {});

  // Made on first use in the content view.
  const std::shared_ptr<EDCellSimpleBubbleCount> &countLabel();
  const std::shared_ptr<UILabel> &titleLabel();

  void setData(const EDTableCellDataPtr &data) override;
  void layoutSubviews() override;

private:
  std::shared_ptr<EDCellSimpleBubbleCount> m_countLabel;
  std::shared_ptr<UILabel> m_titleLabel;
};

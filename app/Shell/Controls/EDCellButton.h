#pragma once
// The row button of the teacher forms: a title on the left, hairlines above and below, and on the
// right either a text (or its placeholder) with a drill-down chevron, or a view of the caller's.
// A check row (type 1) carries a check mark before its title that a tap ticks; nothing unticks it.

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <memory>

class EDCellButton;
using EDCellButtonPtr = std::shared_ptr<EDCellButton>;

enum EDCellButtonType : unsigned int {
  EDCellButtonTypePlain = 0,
  EDCellButtonTypeCheck = 1,
};

class EDCellButton : public UIButton {
public:
  // initWithTitle:buttonType: and initWithTitle: (a plain row).
  static EDCellButtonPtr buttonWithTitle(const QString &title, unsigned int type = EDCellButtonTypePlain);
  // initWithFrame:: a plain row without a title; the frame is not used.
  static EDCellButtonPtr buttonWithFrame(const CGRect &frame = CGRectZero);

  // Only the values: a view is configured once it is shared, so rows are made by the factories
  // (a subclass's factory calls commonInit on its new row).
  explicit EDCellButton(unsigned int type);

  unsigned int type() const { return m_type; }

  bool isTopBorderHidden() const { return m_topBorderHidden; }
  void setIsTopBorderHidden(bool hidden);
  bool isBottomBorderHidden() const { return m_bottomBorderHidden; }
  void setIsBottomBorderHidden(bool hidden);
  bool isShowCarrot() const { return m_showCarrot; }
  void setIsShowCarrot(bool show);
  bool isChecked() const { return m_checked; }
  void setIsChecked(bool checked);
  bool isLabelLeftAligned() const { return m_labelLeftAligned; }
  void setIsLabelLeftAligned(bool leftAligned);
  bool hideTitleLabel() const { return m_hideTitleLabel; }
  void setHideTitleLabel(bool hide);

  CGFloat titleLabelWidth() const { return m_titleLabelWidth; }
  void setTitleLabelWidth(CGFloat width);
  CGFloat titleLabelLeftMargin() const { return m_titleLabelLeftMargin; }
  void setTitleLabelLeftMargin(CGFloat margin);
  CGFloat titleLabelRightMargin() const { return m_titleLabelRightMargin; }
  void setTitleLabelRightMargin(CGFloat margin);
  UIEdgeInsets borderInsets() const { return m_borderInsets; }
  void setBorderInsets(const UIEdgeInsets &insets);

  UIColorPtr borderColor() const { return m_borderColor; }
  // Recolours both hairlines too.
  void setBorderColor(const UIColorPtr &color);
  UIColorPtr titleColor() const { return m_titleColor; }
  void setTitleColor(const UIColorPtr &color);
  UIColorPtr rightTitleTextColor() const { return m_rightTitleTextColor; }
  void setRightTitleTextColor(const UIColorPtr &color);
  UIColorPtr rightPlaceholderTextColor() const { return m_rightPlaceholderTextColor; }
  void setRightPlaceholderTextColor(const UIColorPtr &color);

  // The right label shows the text, or the placeholder while the text is empty.
  QString rightTitleText() const { return m_rightTitleText; }
  void setRightTitleText(const QString &text);
  QString rightPlaceholderText() const { return m_rightPlaceholderText; }
  void setRightPlaceholderText(const QString &text);
  // The right label's font; nothing is kept.
  void setRightTitleFont(const UIFontPtr &font);

  // Takes the place of the right text and the chevron.
  UIViewPtr customRightView() const { return m_customRightView; }
  void setCustomRightView(const UIViewPtr &view);

  // Made on first use.
  UIImageViewPtr carrot();
  UIImageViewPtr checkMark();
  UILabelPtr rightLabel();
  UIViewPtr topBorder() const { return m_topBorder; }
  UIViewPtr bottomBorder() const { return m_bottomBorder; }

  // A tap: a check row gets its tick.
  void isTapped(const UIControlPtr &sender);

  void layoutSubviews() override;
  void layoutLeftTitle();
  void didMoveToSuperview() override;

  static constexpr CGFloat kDefaultTitleLabelWidth = 141;
  static constexpr CGFloat kDefaultTitleLabelLeftMargin = 12;
  static constexpr CGFloat kDefaultTitleLabelRightMargin = 2;
  // A right label aligned left starts here, whatever the title's width.
  static constexpr CGFloat kLeftAlignedRightLabelX = 141;

protected:
  // The row's title, colours, background, hairlines and tap action.
  void commonInit(const QString &title);

private:
  // A view takes subviews once it is shared: the hairlines and the title's fitting go in at the
  // first placement or layout.
  void attachSubviews();
  void layoutRight();

  unsigned int m_type;
  bool m_topBorderHidden = false;
  bool m_bottomBorderHidden = false;
  bool m_showCarrot = false;
  bool m_checked = false;
  bool m_labelLeftAligned = false;
  bool m_hideTitleLabel = false;
  CGFloat m_titleLabelWidth = kDefaultTitleLabelWidth;
  CGFloat m_titleLabelLeftMargin = kDefaultTitleLabelLeftMargin;
  CGFloat m_titleLabelRightMargin = kDefaultTitleLabelRightMargin;
  UIEdgeInsets m_borderInsets{};
  UIColorPtr m_borderColor, m_titleColor, m_rightTitleTextColor, m_rightPlaceholderTextColor;
  QString m_rightTitleText, m_rightPlaceholderText;
  UIViewPtr m_customRightView;
  UIImageViewPtr m_carrot, m_checkMark;
  UILabelPtr m_rightLabel;
  UIViewPtr m_topBorder, m_bottomBorder;
  // The target of the button's own tap action: it goes with the button.
  std::shared_ptr<int> m_tapTarget = std::make_shared<int>(0);
};

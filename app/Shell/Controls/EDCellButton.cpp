#include "Shell/Controls/EDCellButton.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/NSString+LMR.h"

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDCellButton, {"customRightView", [](const EDCellButton &b) { return b.customRightView(); }},
                 {"rightLabel", [](const EDCellButton &b) { return const_cast<EDCellButton &>(b).rightLabel(); }});

namespace {

UIViewPtr EDCellButton_hairline(const UIColorPtr &color) {
  auto line = std::make_shared<UIView>(CGRectZero);
  line->setBackgroundColor(color);
  return line;
}

} // namespace

EDCellButton::EDCellButton(unsigned int type) : UIButton(UIButtonTypeCustom, CGRectZero), m_type(type) {}

EDCellButtonPtr EDCellButton::buttonWithTitle(const QString &title, unsigned int type) {
  auto button = std::make_shared<EDCellButton>(type);
  button->commonInit(title);
  return button;
}

EDCellButtonPtr EDCellButton::buttonWithFrame(const CGRect &) { return buttonWithTitle(QString()); }

void EDCellButton::commonInit(const QString &title) {
  m_borderColor = EDThemeNotebook::sharedTheme()->cellButtonBorderColor();
  m_titleColor = UIColor::blackColor();
  m_rightTitleTextColor = UIColor::redColor();
  setTitleForState(title, UIControlStateNormal);
  setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
  for (const UIControlState state : {UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled})
    setTitleColorForState(UIColor::grayColor(), state);
  setBackgroundColor(UIColor::whiteColor());
  m_topBorder = EDCellButton_hairline(m_borderColor);
  m_bottomBorder = EDCellButton_hairline(m_borderColor);
  // The target is a token the button owns: the action lives exactly as long as the button.
  addTargetActionForControlEvents(
      std::shared_ptr<void>(m_tapTarget), QStringLiteral("isTapped:"),
      [](const std::shared_ptr<void> &, const UIControlPtr &sender, const std::shared_ptr<UIEvent> &) {
        if (const auto button = std::dynamic_pointer_cast<EDCellButton>(sender)) button->isTapped(sender);
      },
      UIControlEventTouchUpInside);
}

void EDCellButton::attachSubviews() {
  if (m_topBorder->superview().get() == this) return;
  addSubview(m_topBorder);
  addSubview(m_bottomBorder);
  titleLabel()->setAdjustsFontSizeToFitWidth(true);
  // A row set up to place its own title takes its title colour now, as it is added, rather than in
  // its first layout, where the change would ask for the whole layout again.
  const bool placesTitle =
      m_customRightView || m_type == EDCellButtonTypeCheck || m_showCarrot || !LMR::isEmptyString(m_rightTitleText) ||
      m_labelLeftAligned;
  if (placesTitle && titleColorForState(UIControlStateNormal) != m_titleColor)
    setTitleColorForState(m_titleColor, UIControlStateNormal);
}

void EDCellButton::didMoveToSuperview() {
  UIButton::didMoveToSuperview();
  attachSubviews();
}

void EDCellButton::isTapped(const UIControlPtr &) {
  if (m_type == EDCellButtonTypeCheck) setIsChecked(true);
}

#define ED_CELL_BUTTON_LAYOUT_SETTER(Type, setter, field)                                                              \
  void EDCellButton::setter(Type value) {                                                                              \
    field = value;                                                                                                     \
    setNeedsLayout();                                                                                                  \
  }
ED_CELL_BUTTON_LAYOUT_SETTER(bool, setIsTopBorderHidden, m_topBorderHidden)
ED_CELL_BUTTON_LAYOUT_SETTER(bool, setIsBottomBorderHidden, m_bottomBorderHidden)
ED_CELL_BUTTON_LAYOUT_SETTER(bool, setIsShowCarrot, m_showCarrot)
ED_CELL_BUTTON_LAYOUT_SETTER(bool, setIsChecked, m_checked)
ED_CELL_BUTTON_LAYOUT_SETTER(bool, setIsLabelLeftAligned, m_labelLeftAligned)
ED_CELL_BUTTON_LAYOUT_SETTER(bool, setHideTitleLabel, m_hideTitleLabel)
ED_CELL_BUTTON_LAYOUT_SETTER(CGFloat, setTitleLabelWidth, m_titleLabelWidth)
ED_CELL_BUTTON_LAYOUT_SETTER(CGFloat, setTitleLabelLeftMargin, m_titleLabelLeftMargin)
ED_CELL_BUTTON_LAYOUT_SETTER(CGFloat, setTitleLabelRightMargin, m_titleLabelRightMargin)
ED_CELL_BUTTON_LAYOUT_SETTER(const UIEdgeInsets &, setBorderInsets, m_borderInsets)
ED_CELL_BUTTON_LAYOUT_SETTER(const UIColorPtr &, setTitleColor, m_titleColor)
#undef ED_CELL_BUTTON_LAYOUT_SETTER

void EDCellButton::setBorderColor(const UIColorPtr &color) {
  m_borderColor = color;
  m_topBorder->setBackgroundColor(color);
  m_bottomBorder->setBackgroundColor(color);
  setNeedsLayout();
}

void EDCellButton::setCustomRightView(const UIViewPtr &view) {
  if (m_customRightView) m_customRightView->removeFromSuperview();
  m_customRightView = view;
  if (view) addSubview(view);
  setNeedsLayout();
}

void EDCellButton::setRightTitleText(const QString &text) {
  m_rightTitleText = text;
  const UILabelPtr label = rightLabel();
  if (!m_rightPlaceholderText.isNull() && text.isEmpty()) {
    label->setText(m_rightPlaceholderText);
    if (m_rightPlaceholderTextColor) label->setTextColor(m_rightPlaceholderTextColor);
  } else {
    label->setText(text);
    if (m_rightTitleTextColor) label->setTextColor(m_rightTitleTextColor);
  }
  setNeedsLayout();
}

void EDCellButton::setRightPlaceholderText(const QString &text) {
  m_rightPlaceholderText = text;
  if (m_rightTitleText.isEmpty()) {
    const UILabelPtr label = rightLabel();
    if (m_rightPlaceholderTextColor) label->setTextColor(m_rightPlaceholderTextColor);
    label->setText(text);
  }
  setNeedsLayout();
}

void EDCellButton::setRightTitleTextColor(const UIColorPtr &color) {
  m_rightTitleTextColor = color;
  if (!m_rightPlaceholderTextColor) rightLabel()->setTextColor(color);
  setRightTitleText(m_rightTitleText);
}

void EDCellButton::setRightPlaceholderTextColor(const UIColorPtr &color) {
  m_rightPlaceholderTextColor = color;
  setRightPlaceholderText(m_rightPlaceholderText);
}

void EDCellButton::setRightTitleFont(const UIFontPtr &font) { rightLabel()->setFont(font); }

UIImageViewPtr EDCellButton::carrot() {
  if (!m_carrot) {
    m_carrot = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
    addSubview(m_carrot);
  }
  return m_carrot;
}

UIImageViewPtr EDCellButton::checkMark() {
  if (!m_checkMark) {
    const UIImagePtr image = UIImage::imageNamed(QStringLiteral("blue_checkmark"));
    m_checkMark = std::make_shared<UIImageView>(
        image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr);
    m_checkMark->sizeToFit();
    addSubview(m_checkMark);
  }
  return m_checkMark;
}

UILabelPtr EDCellButton::rightLabel() {
  if (!m_rightLabel) {
    m_rightLabel = std::make_shared<UILabel>();
    m_rightLabel->setTextAlignment(NSTextAlignmentRight);
    addSubview(m_rightLabel);
  }
  return m_rightLabel;
}

void EDCellButton::layoutSubviews() {
  attachSubviews();
  UIButton::layoutSubviews();
  UIView::performWithoutAnimation([this] {
    const CGRect b = bounds();
    const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
    const UIEdgeInsets &inset = m_borderInsets;
    const CGFloat px = ED::onePixelForMainScreen();
    const CGFloat lineWidth = b.size.width - (inset.left + inset.right);
    if (!m_topBorderHidden) m_topBorder->setFrame(CGRectMake(inset.left, inset.top, lineWidth, px));
    if (!m_bottomBorderHidden)
      m_bottomBorder->setFrame(CGRectMake(inset.left, b.size.height - px - inset.bottom, lineWidth, px));
    m_topBorder->setHidden(m_topBorderHidden);
    m_bottomBorder->setHidden(m_bottomBorderHidden);

    titleLabel()->setTextAlignment(NSTextAlignmentLeft);
    if (m_customRightView) {
      CGRect frame{CGPointZero, m_customRightView->frame().size};
      frame = ED::rightAlignedChildFrame(self, ED::verticallyCenteredFrameForChildFrame(self, frame), 10);
      m_customRightView->setFrame(CGRectIntegral(frame));
      layoutLeftTitle();
      return;
    }
    // A bare row keeps the base button's title placement. A check row always places its mark:
    // without that its tick would never show.
    if (m_type != EDCellButtonTypeCheck && !m_showCarrot && LMR::isEmptyString(m_rightTitleText) && !m_labelLeftAligned)
      return;
    layoutLeftTitle();
    layoutRight();
  });
}

void EDCellButton::layoutRight() {
  const CGRect b = bounds();
  const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
  const UIImageViewPtr chevron = carrot();
  const CGSize chevronSize = chevron->image() ? chevron->image()->size() : CGSizeZero;
  CGRect chevronFrame = CGRectIntegral(
      ED::rightAlignedChildFrame(self, ED::verticallyCenteredFrameForChildFrame(self, {CGPointZero, chevronSize}), 10));
  chevron->setFrame(chevronFrame);
  chevron->setHidden(!m_showCarrot);

  const UILabelPtr label = rightLabel();
  label->sizeToFit();
  CGRect frame = label->frame();
  const CGRect title = titleLabel()->frame();
  const CGFloat titleEnd = title.size.width + title.origin.x + 10 > m_titleLabelWidth
                               ? title.size.width + title.origin.x + 10
                               : m_titleLabelWidth;
  const CGFloat room = b.size.width - titleEnd - chevronFrame.size.width - m_borderInsets.left;
  if (frame.size.width > room) frame.size.width = room;
  frame.origin.x = CGRectGetMinX(chevronFrame) - frame.size.width - 5;
  frame = CGRectIntegral(ED::verticallyCenteredFrameForChildFrame(self, frame));
  if (m_hideTitleLabel || m_labelLeftAligned) {
    frame.origin.x = m_hideTitleLabel ? m_borderInsets.left : m_titleLabelWidth;
    chevronFrame.origin.x = CGRectGetMaxX(frame) + 5;
    chevron->setFrame(chevronFrame);
  }
  if (label->textAlignment() == NSTextAlignmentLeft) frame.origin.x = kLeftAlignedRightLabelX;
  label->setFrame(frame);
}

void EDCellButton::layoutLeftTitle() {
  // Compared first: setting a title colour asks for another layout.
  if (titleColorForState(UIControlStateNormal) != m_titleColor)
    setTitleColorForState(m_titleColor, UIControlStateNormal);
  const UILabelPtr label = titleLabel();
  label->sizeToFit();
  CGRect r = label->frame();
  if (m_type == EDCellButtonTypeCheck) {
    const UIImageViewPtr check = checkMark();
    CGRect frame = check->frame();
    frame.origin.x = m_titleLabelLeftMargin;
    check->setFrame(
        ED::verticallyCenteredFrameForChildFrame(std::static_pointer_cast<UIView>(shared_from_this()), frame));
    check->setHidden(!m_checked);
    r.origin.x = CGRectGetMaxX(check->frame()) + m_titleLabelLeftMargin;
  } else {
    r.origin.x = m_titleLabelLeftMargin;
    r.size.width = m_customRightView ? CGRectGetMidX(m_customRightView->frame()) - m_customRightView->frame().size.width
                                     : m_titleLabelWidth - m_titleLabelLeftMargin - m_titleLabelRightMargin;
  }
  if (m_hideTitleLabel) {
    r.origin.x = 0;
    r.size.width = 0;
  }
  label->setFrame(CGRectIntegral(r));
}

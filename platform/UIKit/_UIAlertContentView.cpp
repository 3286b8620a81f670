#include "_UIAlertContentView.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UITextField.h"
#include "_UIBarButtonItemView.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr CGFloat kAlertMargin = 16;
constexpr CGFloat kAlertTopPadding = 20;
constexpr CGFloat kSheetPadding = 14;
constexpr CGFloat kFieldHeight = 29;

UIColorPtr separatorColor() {
  static const UIColorPtr color = UIColor::colorWithWhite(0, 0.2);
  return color;
}
UIColorPtr destructiveColor() {
  static const UIColorPtr color = UIColor::colorWithRed(1, 59 / 255.0, 48 / 255.0, 1);
  return color;
}

UILabelPtr makeLabel() {
  auto label = std::make_shared<UILabel>();
  label->setNumberOfLines(0);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setHidden(true);
  return label;
}

CGFloat labelHeight(const UILabelPtr &label, CGFloat width) {
  if (label->isHidden()) return 0;
  return std::ceil(label->sizeThatFits({width, CGFLOAT_MAX}).height);
}
} // namespace

_UIAlertContentView::_UIAlertContentView(Layout layout)
    : m_layout(layout), m_titleLabel(makeLabel()), m_messageLabel(makeLabel()) {
  const bool alert = layout == AlertLayout;
  m_titleLabel->setFont(alert ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(13));
  m_messageLabel->setFont(UIFont::systemFontOfSize(13));
  if (!alert) {
    m_titleLabel->setTextColor(UIColor::grayColor());
    m_messageLabel->setTextColor(UIColor::grayColor());
  }
}

void _UIAlertContentView::install() const {
  if (m_installed) return;
  // Not in the constructor: adding a subview needs this view's owner.
  auto *self = const_cast<_UIAlertContentView *>(this);
  self->m_installed = true;
  self->insertSubviewAtIndex(m_titleLabel, 0);
  self->insertSubviewAtIndex(m_messageLabel, 1);
}

void _UIAlertContentView::setTitle(const QString &title) {
  install();
  m_titleLabel->setText(title);
  m_titleLabel->setHidden(title.isEmpty());
  setNeedsLayout();
}

void _UIAlertContentView::setMessage(const QString &message) {
  install();
  m_messageLabel->setText(message);
  m_messageLabel->setHidden(message.isEmpty());
  setNeedsLayout();
}

void _UIAlertContentView::setTextFields(const std::vector<std::shared_ptr<UITextField>> &fields) {
  install();
  for (const auto &field : m_fields)
    if (std::find(fields.begin(), fields.end(), field) == fields.end()) field->removeFromSuperview();
  m_fields = fields;
  for (const auto &field : m_fields)
    addSubview(field);
  setNeedsLayout();
}

void _UIAlertContentView::setButtons(const std::vector<Button> &buttons) {
  install();
  std::vector<UIButtonPtr> views;
  for (const Button &b : buttons) {
    // A caller may have styled a button view (its font): keep it while it shows the same button.
    UIButtonPtr view;
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
      if (m_buttons[i].index == b.index && m_buttons[i].title == b.title && m_buttons[i].kind == b.kind)
        view = m_buttonViews[i];
    if (!view) {
      view = UIButton::buttonWithType(UIButtonTypeSystem);
      view->setTitleForState(b.title, UIControlStateNormal);
      const CGFloat size = m_layout == AlertLayout ? 17 : kSheetButtonFontSize;
      view->titleLabel()->setFont(b.kind == CancelButton ? UIFont::boldSystemFontOfSize(size)
                                                         : UIFont::systemFontOfSize(size));
      if (b.kind == DestructiveButton) view->setTitleColorForState(destructiveColor(), UIControlStateNormal);
      view->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(shared_from_this()),
                                            QStringLiteral("alertButtonTapped:"), UIControlEventTouchUpInside);
    }
    views.push_back(view);
  }
  for (const UIButtonPtr &old : m_buttonViews)
    if (std::find(views.begin(), views.end(), old) == views.end()) old->removeFromSuperview();
  for (const UIViewPtr &line : m_separators)
    line->removeFromSuperview();
  m_separators.clear();
  m_buttons = buttons;
  m_buttonViews = views;
  for (const UIButtonPtr &view : m_buttonViews) {
    addSubview(view);
    auto line = std::make_shared<UIView>();
    line->setBackgroundColor(separatorColor());
    line->setUserInteractionEnabled(false);
    addSubview(line);
    m_separators.push_back(line);
  }
  setNeedsLayout();
}

UIButtonPtr _UIAlertContentView::buttonAtIndex(NSInteger index) const {
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].index == index) return m_buttonViews[i];
  return nullptr;
}

bool _UIAlertContentView::performActionWithSenderForEvent(const QString &action,
                                                          const std::shared_ptr<UIActionTarget> &sender,
                                                          const std::shared_ptr<UIEvent> &event) {
  if (action != QLatin1String("alertButtonTapped:"))
    return UIView::performActionWithSenderForEvent(action, sender, event);
  for (std::size_t i = 0; i < m_buttonViews.size(); ++i)
    if (m_buttonViews[i] == sender) {
      // The handler may replace the buttons or release this view.
      const auto keep = shared_from_this();
      const auto handler = m_tapHandler;
      if (handler) handler(m_buttons[i].index);
      return true;
    }
  return true;
}

bool _UIAlertContentView::sideBySide() const { return m_layout == AlertLayout && m_buttons.size() == 2; }

CGSize _UIAlertContentView::sizeThatFits(const CGSize &size) const {
  const CGFloat width = m_layout == AlertLayout ? kAlertWidth : size.width;
  return {width, arrange(width, false)};
}

void _UIAlertContentView::layoutSubviews() {
  install();
  arrange(bounds().size.width, true);
}

CGFloat _UIAlertContentView::arrange(CGFloat width, bool apply) const {
  const bool alert = m_layout == AlertLayout;
  const CGFloat margin = alert ? kAlertMargin : kSheetPadding;
  const CGFloat textWidth = std::max<CGFloat>(0, width - 2 * margin);
  const bool hasText = !m_titleLabel->isHidden() || !m_messageLabel->isHidden();
  CGFloat y = 0;
  if (hasText || (alert && !m_fields.empty())) y = alert ? kAlertTopPadding : kSheetPadding;
  for (const UILabelPtr &label : {m_titleLabel, m_messageLabel}) {
    const CGFloat h = labelHeight(label, textWidth);
    if (h <= 0) continue;
    if (label == m_messageLabel && !m_titleLabel->isHidden()) y += 4;
    if (apply) label->setFrame(CGRectMake(margin, y, textWidth, h));
    y += h;
  }
  if (!m_fields.empty()) {
    if (hasText) y += 16;
    for (const auto &field : m_fields) {
      if (apply) field->setFrame(CGRectMake(margin, y, textWidth, kFieldHeight));
      y += kFieldHeight - 1; // joined fields share a border line
    }
    y += 1;
  }
  if (hasText || (alert && !m_fields.empty())) y += alert ? kAlertTopPadding : kSheetPadding;

  const CGFloat line = platform::hairlineThickness();
  const std::size_t n = m_buttonViews.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool across = sideBySide();
    const CGFloat half = std::round(width / 2);
    CGRect frame = CGRectMake(0, y, width, kButtonHeight);
    CGRect separator = CGRectMake(0, y, width, line);
    if (across) {
      frame = i == 0 ? CGRectMake(0, y, half, kButtonHeight) : CGRectMake(half, y, width - half, kButtonHeight);
      if (i == 1) separator = CGRectMake(half, y, line, kButtonHeight);
    }
    if (apply) {
      m_buttonViews[i]->setFrame(frame);
      m_separators[i]->setFrame(separator);
      // The first button of a list without text above it needs no line at its top.
      m_separators[i]->setHidden(i == 0 && y == 0);
    }
    if (!across || i + 1 == n) y += kButtonHeight;
  }
  return y;
}

bool _UIAlertContentView::ownAccessibilityPerformEscape() {
  const auto cancel =
      std::find_if(m_buttons.begin(), m_buttons.end(), [](const Button &b) { return b.kind == CancelButton; });
  if (cancel == m_buttons.end() || !m_tapHandler) return false;
  // The handler may take the alert, and this view with it, down.
  const auto keep = shared_from_this();
  const auto handler = m_tapHandler;
  handler(cancel->index);
  return true;
}

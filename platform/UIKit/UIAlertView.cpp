#include "UIAlertView.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UITextField.h"
#include "_UIAlertContentView.h"
#include "_UIAlertWindow.h"

namespace {
constexpr CGFloat kAlertCornerRadius = 7;

std::shared_ptr<UITextField> makeField(const QString &placeholder, bool secure) {
  auto field = std::make_shared<UITextField>();
  field->setBorderStyle(UITextBorderStyleNone);
  field->setBackgroundColor(UIColor::whiteColor());
  field->setFont(UIFont::systemFontOfSize(13));
  field->setPlaceholder(placeholder);
  field->setSecureTextEntry(secure);
  field->layer()->setBorderWidth(0.5);
  field->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.25)->CGColor());
  auto inset = std::make_shared<UIView>(CGRectMake(0, 0, 5, 5));
  field->setLeftView(inset);
  field->setLeftViewMode(UITextFieldViewModeAlways);
  return field;
}
} // namespace

UIAlertView::UIAlertView() : m_content(std::make_shared<_UIAlertContentView>(_UIAlertContentView::AlertLayout)) {}

void UIAlertView::install() const {
  if (m_content->superview()) return;
  // Not in the constructor: the layer and the subview need this view's owner.
  auto *self = const_cast<UIAlertView *>(this);
  self->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
  self->setClipsToBounds(true);
  layer()->setCornerRadius(kAlertCornerRadius);
  self->addSubview(m_content);
}

UIAlertView::UIAlertView(const QString &title, const QString &message,
                         const std::weak_ptr<UIAlertViewDelegate> &delegate, const QString &cancelButtonTitle,
                         const QStringList &otherButtonTitles)
    : UIAlertView() {
  m_delegate = delegate;
  setTitle(title);
  setMessage(message);
  if (!cancelButtonTitle.isNull()) m_cancelButtonIndex = addButtonWithTitle(cancelButtonTitle);
  for (const QString &other : otherButtonTitles)
    addButtonWithTitle(other);
}

UIAlertView::~UIAlertView() = default;

void UIAlertView::setTitle(const QString &title) {
  m_title = title;
  m_content->setTitle(title);
  relayout();
}

void UIAlertView::setMessage(const QString &message) {
  m_message = message;
  m_content->setMessage(message);
  relayout();
}

NSInteger UIAlertView::addButtonWithTitle(const QString &title) {
  const NSInteger index = m_buttonTitles.add(title);
  updateButtons();
  return index;
}

QString UIAlertView::buttonTitleAtIndex(NSInteger buttonIndex) const { return m_buttonTitles.at(buttonIndex); }

void UIAlertView::setCancelButtonIndex(NSInteger buttonIndex) {
  m_cancelButtonIndex = m_buttonTitles.valid(buttonIndex);
  updateButtons();
}

NSInteger UIAlertView::firstOtherButtonIndex() const { return m_buttonTitles.firstExcept(m_cancelButtonIndex); }

void UIAlertView::updateButtons() {
  using Content = _UIAlertContentView;
  std::vector<Content::Button> buttons;
  for (NSInteger i = 0; i < numberOfButtons(); ++i)
    buttons.push_back(
        {buttonTitleAtIndex(i), i == m_cancelButtonIndex ? Content::CancelButton : Content::DefaultButton, i});
  // Two buttons stand side by side in index order; in a column the cancel button comes last.
  if (buttons.size() != 2)
    std::stable_partition(buttons.begin(), buttons.end(),
                          [](const Content::Button &b) { return b.kind != Content::CancelButton; });
  m_content->setButtons(buttons);
  relayout();
}

std::shared_ptr<UIButton> UIAlertView::buttonViewAtIndex(NSInteger buttonIndex) const {
  return m_content->buttonAtIndex(buttonIndex);
}

void UIAlertView::setAlertViewStyle(UIAlertViewStyle style) {
  if (style == m_alertViewStyle) return;
  m_alertViewStyle = style;
  m_textFields.clear();
  switch (style) {
  case UIAlertViewStyleDefault: break;
  case UIAlertViewStyleSecureTextInput: m_textFields.push_back(makeField({}, true)); break;
  case UIAlertViewStylePlainTextInput: m_textFields.push_back(makeField({}, false)); break;
  case UIAlertViewStyleLoginAndPasswordInput:
    m_textFields.push_back(makeField(QStringLiteral("Login"), false));
    m_textFields.push_back(makeField(QStringLiteral("Password"), true));
    break;
  }
  m_content->setTextFields(m_textFields);
  relayout();
}

std::shared_ptr<UITextField> UIAlertView::textFieldAtIndex(NSInteger textFieldIndex) const {
  if (textFieldIndex < 0 || textFieldIndex >= static_cast<NSInteger>(m_textFields.size())) return nullptr;
  return m_textFields[static_cast<std::size_t>(textFieldIndex)];
}

void UIAlertView::relayout() {
  // Before it is installed there is nothing to lay out (and no layer to mark yet).
  if (!m_content->superview()) return;
  setNeedsLayout();
  // The window sizes and places the alert again.
  if (const UIWindowPtr w = window()) w->setNeedsLayout();
}

CGSize UIAlertView::sizeThatFits(const CGSize &size) const { return m_content->sizeThatFits(size); }

void UIAlertView::layoutSubviews() {
  install();
  m_content->setFrame(bounds());
}

void UIAlertView::show() {
  if (m_visible) return;
  install();
  m_visible = true;
  std::weak_ptr<UIAlertView> weak = self();
  m_content->setTapHandler([weak](NSInteger index) {
    if (const auto alert = weak.lock()) alert->buttonTapped(index);
  });
  _UIAlertWindow::present(self(), _UIAlertWindow::Centred, true);
  if (!m_textFields.empty()) m_textFields.front()->becomeFirstResponder();
}

void UIAlertView::buttonTapped(NSInteger buttonIndex) {
  if (!m_visible) return;
  const UIAlertViewPtr keep = self();
  if (const auto d = delegate()) d->clickedButtonAtIndex(keep, buttonIndex);
  dismissWithClickedButtonIndexAnimated(buttonIndex, true);
}

void UIAlertView::dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool animated) {
  if (!m_visible) return;
  m_visible = false;
  const UIAlertViewPtr keep = self();
  if (const auto d = delegate()) d->willDismissWithButtonIndex(keep, buttonIndex);
  // The alert's fields give up the keys before it goes.
  endEditing(true);
  // Held until it has said it is gone: whoever showed it need not keep it.
  _UIAlertWindow::dismiss(keep, animated, [keep, buttonIndex] {
    if (const auto d = keep->delegate()) d->didDismissWithButtonIndex(keep, buttonIndex);
  });
}

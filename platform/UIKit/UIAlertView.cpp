#include "UIAlertView.h"

#include "UITextField.h"

UIAlertView::UIAlertView() = default;

UIAlertView::UIAlertView(const QString &title, const QString &message,
                         const std::weak_ptr<UIAlertViewDelegate> &delegate, const QString &cancelButtonTitle,
                         const QStringList &otherButtonTitles)
    : m_title(title), m_message(message), m_delegate(delegate) {
  if (!cancelButtonTitle.isEmpty()) m_cancelButtonIndex = addButtonWithTitle(cancelButtonTitle);
  for (const QString &other : otherButtonTitles)
    addButtonWithTitle(other);
}

UIAlertView::~UIAlertView() = default;

void UIAlertView::setTitle(const QString &title) { m_title = title; }

void UIAlertView::setMessage(const QString &message) { m_message = message; }

NSInteger UIAlertView::addButtonWithTitle(const QString &title) {
  m_buttonTitles.push_back(title);
  return numberOfButtons() - 1;
}

QString UIAlertView::buttonTitleAtIndex(NSInteger buttonIndex) const {
  if (buttonIndex < 0 || buttonIndex >= numberOfButtons()) return {};
  return m_buttonTitles[static_cast<std::size_t>(buttonIndex)];
}

void UIAlertView::setCancelButtonIndex(NSInteger buttonIndex) { m_cancelButtonIndex = buttonIndex; }

NSInteger UIAlertView::firstOtherButtonIndex() const {
  for (NSInteger i = 0; i < numberOfButtons(); ++i)
    if (i != m_cancelButtonIndex) return i;
  return -1;
}

void UIAlertView::setAlertViewStyle(UIAlertViewStyle style) { m_alertViewStyle = style; }

std::shared_ptr<UITextField> UIAlertView::textFieldAtIndex(NSInteger textFieldIndex) const {
  if (textFieldIndex < 0 || textFieldIndex >= static_cast<NSInteger>(m_textFields.size())) return nullptr;
  return m_textFields[static_cast<std::size_t>(textFieldIndex)];
}

void UIAlertView::show() { m_visible = true; }

void UIAlertView::dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool animated) {
  (void)buttonIndex, (void)animated;
  m_visible = false;
}

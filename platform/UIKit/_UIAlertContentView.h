#pragma once
// What alerts, action sheets and alert controllers show: a title, a message, text fields and a
// list of buttons separated by hairlines. The owner gives the buttons in the order they appear,
// each with the index it answers when tapped.

#include "UIButton.h"
#include "UILabel.h"
#include "UIView.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class UITextField;

class _UIAlertContentView : public UIView {
public:
  enum Layout {
    // A 270-point box: bold title, two buttons side by side, others stacked.
    AlertLayout,
    // As wide as it is placed: small grey title, buttons stacked.
    SheetLayout,
  };
  enum ButtonKind { DefaultButton, CancelButton, DestructiveButton };
  struct Button {
    QString title;
    ButtonKind kind = DefaultButton;
    NSInteger index = 0;
  };

  static constexpr CGFloat kAlertWidth = 270;
  static constexpr CGFloat kButtonHeight = 44;
  static constexpr CGFloat kSheetButtonFontSize = 21;

  explicit _UIAlertContentView(Layout layout);

  void setTitle(const QString &title);
  void setMessage(const QString &message);
  void setTextFields(const std::vector<std::shared_ptr<UITextField>> &fields);
  // Makes the button views again; a button view is kept while its index and title stay.
  void setButtons(const std::vector<Button> &buttons);
  // The view of the button answering `index`; null when none shows it.
  UIButtonPtr buttonAtIndex(NSInteger index) const;
  // Runs with the tapped button's index.
  void setTapHandler(std::function<void(NSInteger index)> handler) { m_tapHandler = std::move(handler); }

  // The height for the width (the alert layout's width is fixed).
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

protected:
  // The reader's escape taps the cancel button; without one the alert stays.
  bool ownAccessibilityPerformEscape() override;

private:
  // Places every part for `width` when `apply`, and answers the height either way.
  CGFloat arrange(CGFloat width, bool apply) const;
  bool sideBySide() const;
  void install() const;

  Layout m_layout;
  UILabelPtr m_titleLabel;
  UILabelPtr m_messageLabel;
  std::vector<std::shared_ptr<UITextField>> m_fields;
  std::vector<Button> m_buttons;
  std::vector<UIButtonPtr> m_buttonViews;
  std::vector<UIViewPtr> m_separators;
  std::function<void(NSInteger)> m_tapHandler;
  bool m_installed = false;
};

#pragma once
// A lock picture with a centred title and message: the page shown when the photo library may not
// be used.

#include "UIKit/NSAttributedString.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <QString>

#include <memory>

class EDAccessDeniedView;
using EDAccessDeniedViewPtr = std::shared_ptr<EDAccessDeniedView>;

class EDAccessDeniedView : public UIView {
public:
  // init. Views are set up once shared: make them through the factory.
  static EDAccessDeniedViewPtr view(const CGRect &frame = CGRectZero);
  explicit EDAccessDeniedView(const CGRect &frame = CGRectZero);

  const UIImageViewPtr &lockImageView() const { return m_lockImageView; }
  const UILabelPtr &titleLabel() const { return m_titleLabel; }
  const UILabelPtr &messageLabel() const { return m_messageLabel; }
  // The labels' plain text.
  QString title() const { return m_titleLabel->text(); }
  void setTitle(const QString &title);
  QString message() const { return m_messageLabel->text(); }
  void setMessage(const QString &message);

  // Null for an empty text (white space only counts as empty).
  static NSAttributedStringPtr attributedTitleStringWithTitle(const QString &title);
  static NSAttributedStringPtr attributedMessageStringWithMessage(const QString &message);

  void layoutSubviews() override;

private:
  UIImageViewPtr m_lockImageView;
  UILabelPtr m_titleLabel;
  UILabelPtr m_messageLabel;
};

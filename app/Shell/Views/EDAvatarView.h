#pragma once
// A person as a circular picture, or without one as a monogram or a placeholder, with the name and
// e-mail address beside it: the instructor picture of the teacher screens.

#include "Foundation/NSURL.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <QString>

#include <memory>

class EDAvatarView;
using EDAvatarViewPtr = std::shared_ptr<EDAvatarView>;

class EDAvatarViewDelegate {
public:
  virtual ~EDAvatarViewDelegate() = default;
  // Optional: the circle was tapped; `rect` is its frame.
  virtual void avatarViewDidTapAvatarPhotoFromRect(const EDAvatarViewPtr &view, const CGRect &rect) {
    (void)view, (void)rect;
  }
};

class EDAvatarView : public UIView {
public:
  // What shows without a picture.
  static constexpr NSInteger kFallbackPlaceholder = 1;
  static constexpr NSInteger kFallbackAddPhoto = 2;
  static constexpr NSInteger kFallbackMonogram = 4;

  // initWithFallbackMode:. Made through the factory, so that the circle's taps reach the view.
  static EDAvatarViewPtr viewWithFallbackMode(NSInteger fallbackMode);
  explicit EDAvatarView(NSInteger fallbackMode);

  NSInteger fallbackMode() const { return m_fallbackMode; }
  QString firstName() const { return m_firstName; }
  void setFirstName(const QString &name);
  QString lastName() const { return m_lastName; }
  void setLastName(const QString &name);
  QString email() const { return m_email; }
  void setEmail(const QString &email);
  UIImagePtr avatarImage() const { return m_avatarImage; }
  void setAvatarImage(const UIImagePtr &image);
  UIFontPtr nameFont() const { return m_nameFont; }
  void setNameFont(const UIFontPtr &font);
  CGFloat labelsMargin() const { return m_labelsMargin; }
  void setLabelsMargin(CGFloat margin);
  CGFloat horizontalMargins() const { return m_horizontalMargins; }
  void setHorizontalMargins(CGFloat margins);
  bool isCenterAligned() const { return m_centerAlign; }
  void setCenterAlign(bool centre);
  bool hideLabels() const { return m_hideLabels; }
  void setHideLabels(bool hide);
  std::shared_ptr<EDAvatarViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAvatarViewDelegate> &delegate) { m_delegate = delegate; }

  const UIButtonPtr &avatarButton() const { return m_avatarButton; }
  const UILabelPtr &nameLabel() const { return m_nameLabel; }
  const UILabelPtr &emailLabel() const { return m_emailLabel; }
  // The view's height.
  CGFloat avatarDiameter() const { return frame().size.height; }
  // Lays out when needed; the circle's left edge.
  CGFloat avatarImageHorizontalOffset();
  // The capitalised first letters of both names; null unless both are set.
  QString monogram() const;

  // Loads the picture at the circle's size (200 × 200 while the view has no height); it shows once
  // it arrives, on the main queue, while the view lives. A later call supersedes an earlier one.
  void setAvatarImageURL(const NSURL &url);
  void addAvatarButtonTapped();

  void layoutSubviews() override;

private:
  void finishInit();
  void updateName();
  void updateAvatar();

  NSInteger m_fallbackMode;
  QString m_firstName, m_lastName, m_email;
  UIImagePtr m_avatarImage;
  UIFontPtr m_nameFont;
  CGFloat m_labelsMargin = 8;
  CGFloat m_horizontalMargins = 0;
  bool m_centerAlign = true;
  bool m_hideLabels = false;
  std::weak_ptr<EDAvatarViewDelegate> m_delegate;
  UIButtonPtr m_avatarButton;
  UILabelPtr m_nameLabel;
  UILabelPtr m_emailLabel;
  unsigned m_imageRequest = 0;
};

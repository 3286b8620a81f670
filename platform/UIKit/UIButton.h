#pragma once
// Buttons: a title, an image and a background image per control state (a state without its own
// uses the normal state's), shown through a title label, an image view and a background view laid
// out by overridable rectangles. The system type draws its title in the tint colour, its images
// as templates, and fades its content while highlighted; the custom type darkens images while
// highlighted and lightens them while disabled, unless told not to.

#include "UIControl.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <map>

enum UIButtonType : NSInteger {
  UIButtonTypeCustom = 0,
  UIButtonTypeSystem = 1,
  UIButtonTypeRoundedRect = UIButtonTypeSystem,
};

class UIButton;
using UIButtonPtr = std::shared_ptr<UIButton>;

class UIButton : public UIControl {
public:
  // initWithFrame:: the custom type.
  explicit UIButton(const CGRect &frame = CGRectZero);
  UIButton(UIButtonType type, const CGRect &frame);
  static UIButtonPtr buttonWithType(UIButtonType type);
  UIButtonType buttonType() const { return m_type; }

  virtual void setTitleForState(const QString &title, UIControlState state);
  virtual void setTitleColorForState(const UIColorPtr &color, UIControlState state);
  virtual void setTitleShadowColorForState(const UIColorPtr &color, UIControlState state);
  virtual void setImageForState(const UIImagePtr &image, UIControlState state);
  // Drawn stretched over the background rectangle (in nine parts when it has cap insets).
  virtual void setBackgroundImageForState(const UIImagePtr &image, UIControlState state);
  // What was set for exactly that state.
  QString titleForState(UIControlState state) const;
  UIColorPtr titleColorForState(UIControlState state) const;
  UIColorPtr titleShadowColorForState(UIControlState state) const;
  UIImagePtr imageForState(UIControlState state) const;
  UIImagePtr backgroundImageForState(UIControlState state) const;

  // For the current state, falling back to the normal state's.
  QString currentTitle() const;
  UIColorPtr currentTitleColor() const;
  UIColorPtr currentTitleShadowColor() const;
  UIImagePtr currentImage() const;
  UIImagePtr currentBackgroundImage() const;

  // Made on first use; the label shows the current title at once.
  UILabelPtr titleLabel() const;
  UIImageViewPtr imageView() const;

  UIEdgeInsets contentEdgeInsets() const { return m_contentEdgeInsets; }
  void setContentEdgeInsets(const UIEdgeInsets &insets);
  UIEdgeInsets titleEdgeInsets() const { return m_titleEdgeInsets; }
  void setTitleEdgeInsets(const UIEdgeInsets &insets);
  UIEdgeInsets imageEdgeInsets() const { return m_imageEdgeInsets; }
  void setImageEdgeInsets(const UIEdgeInsets &insets);
  bool adjustsImageWhenHighlighted() const { return m_adjustsWhenHighlighted; }
  void setAdjustsImageWhenHighlighted(bool adjusts);
  bool adjustsImageWhenDisabled() const { return m_adjustsWhenDisabled; }
  void setAdjustsImageWhenDisabled(bool adjusts);
  bool reversesTitleShadowWhenHighlighted() const { return m_reversesShadow; }
  void setReversesTitleShadowWhenHighlighted(bool reverses);
  // Kept, never drawn: there is no touch glow.
  bool showsTouchWhenHighlighted() const { return m_showsTouch; }
  virtual void setShowsTouchWhenHighlighted(bool shows) { m_showsTouch = shows; }

  virtual CGRect backgroundRectForBounds(const CGRect &bounds) const;
  virtual CGRect contentRectForBounds(const CGRect &bounds) const;
  virtual CGRect titleRectForContentRect(const CGRect &contentRect) const;
  virtual CGRect imageRectForContentRect(const CGRect &contentRect) const;

  // The title's and image's sizes side by side, plus the content insets.
  CGSize sizeThatFits(const CGSize &size) const override;
  CGSize intrinsicContentSize() const override { return sizeThatFits(CGSizeZero); }
  void layoutSubviews() override;
  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override {
    return !isOwnTap(recognizer);
  }
  void tintColorDidChange() override;

  static constexpr CGFloat kTitleFontSize = 15;
  static constexpr CGFloat kHighlightedAlpha = 0.2;

protected:
  void stateDidChange() override;

protected:
  // A button says its title, or without one its image's label.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  QString ownAccessibilityLabel() const override;
  UIAccessibilityTraits ownAccessibilityTraits() const override;

private:
  struct StateValues {
    QString title;
    bool hasTitle = false;
    UIColorPtr titleColor, shadowColor;
    UIImagePtr image, background;
  };
  template <class T> T current(T StateValues::*field) const;
  QString currentTitleOrNull(bool *has) const;
  // The title's and image's sizes as laid out in a content rectangle.
  void contentSizes(const CGRect &content, CGSize *image, CGSize *title) const;
  CGRect placed(const CGRect &content, CGSize size, CGFloat x, const UIEdgeInsets &insets) const;
  UIImagePtr adjusted(const UIImagePtr &image, bool ownImage) const;
  void changed();
  // The title label shows the current title, colours and shadow.
  void applyTitle() const;

  UIButtonType m_type = UIButtonTypeCustom;
  std::map<UIControlState, StateValues> m_values;
  mutable UILabelPtr m_titleLabel;
  mutable UIImageViewPtr m_imageView;
  UIImageViewPtr m_backgroundView;
  UIEdgeInsets m_contentEdgeInsets, m_titleEdgeInsets, m_imageEdgeInsets;
  bool m_adjustsWhenHighlighted = true;
  bool m_adjustsWhenDisabled = true;
  bool m_reversesShadow = false;
  bool m_showsTouch = false;
  mutable bool m_shadowReversed = false; // the label's shadow offset is flipped now
};

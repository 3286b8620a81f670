#pragma once
// A view that shows an image as its layer's contents, laid out by the content mode. A template
// image shows as a mask in the view's tint colour; the highlighted image, when there is one,
// takes the place of the image while the view is highlighted.

#include "UIImage.h"
#include "UIView.h"

#include <QImage>

class UIImageView;
using UIImageViewPtr = std::shared_ptr<UIImageView>;

class UIImageView : public UIView {
public:
  explicit UIImageView(const CGRect &frame = CGRectZero);
  // initWithImage: and initWithImage:highlightedImage:: the frame is the image's size at 0, 0.
  explicit UIImageView(const UIImagePtr &image, const UIImagePtr &highlightedImage = nullptr);

  UIImagePtr image() const { return m_image; }
  void setImage(const UIImagePtr &image);
  // Observation of `image`: told after every change (one observer; null stops it).
  void setImageObserver(std::function<void()> observer) { m_imageObserver = std::move(observer); }
  UIImagePtr highlightedImage() const { return m_highlightedImage; }
  void setHighlightedImage(const UIImagePtr &image);
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);
  // What is on show now.
  UIImagePtr currentImage() const;
  // Automatic images draw as templates too (a system button's image view); off by default.
  bool rendersAutomaticAsTemplate() const { return m_automaticAsTemplate; }
  void setRendersAutomaticAsTemplate(bool templated);

  CGSize sizeThatFits(const CGSize &size) const override;
  CGSize intrinsicContentSize() const override;
  void tintColorDidChange() override;
  void layoutSubviews() override;

  // The image's pixels (upright) as a mask filled with `color`.
  static QImage templatePixels(const UIImage &image, const UIColorPtr &color);

protected:
  CALayerPtr makeLayer() const override;

protected:
  // Not an element unless made one; it says its image's label.
  QString ownAccessibilityLabel() const override;
  UIAccessibilityTraits ownAccessibilityTraits() const override;

private:
  void updateContents() { applyContents(*layer()); }
  void applyContents(CALayer &layer) const;
  bool drawsAsTemplate(const UIImage &image) const;

  UIImagePtr m_image;
  std::function<void()> m_imageObserver;
  UIImagePtr m_highlightedImage;
  bool m_highlighted = false;
  bool m_automaticAsTemplate = false;
  mutable CGSize m_renderedSize; // of a resizable image's last picture
};

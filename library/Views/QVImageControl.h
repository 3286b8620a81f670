#pragma once
// The artwork of the playing item: an aspect-fit image view with an optional one-point frame around
// the visible part of the image and a faint mirrored reflection below it. The control owns the
// views; the screens place its view and hand it the artwork (an image or image data) as its value.

#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

#include <QVariant>

#include <memory>

class QVImageControl {
public:
  QVImageControl() = default;
  QVImageControl(const QVImageControl &) = delete;
  QVImageControl &operator=(const QVImageControl &) = delete;

  // The image view, made on first use with the reflection inside it.
  const UIImageViewPtr &view();
  // The reflection view, made on first use.
  const UIImageViewPtr &reflection();

  // A UIImagePtr or image bytes (QByteArray); anything else is kept but shows nothing. Setting the
  // value set last again does nothing.
  void setValue(const QVariant &value);
  const QVariant &value() const { return m_value; }
  // The image the view shows (nothing before the view is made).
  UIImagePtr image() const { return m_view ? m_view->image() : nullptr; }

  bool showStroke() const { return m_showStroke; }
  void setShowStroke(bool show) { m_showStroke = show; }
  bool showsReflection() const { return m_showsReflection; }
  void setShowsReflection(bool shows);

  void updateStroke();
  void updateReflection();
  // The bottom `height` points of the visible artwork mirrored, fading out downwards; nil without
  // a view to draw.
  UIImagePtr reflectedImageRepresentationWithHeight(unsigned height);

  // The four stroke lines (left, right, top, bottom) once made, for the screens' tests.
  const UIViewPtr &leftStroke() const { return m_leftStroke; }
  const UIViewPtr &rightStroke() const { return m_rightStroke; }
  const UIViewPtr &topStroke() const { return m_topStroke; }
  const UIViewPtr &bottomStroke() const { return m_bottomStroke; }

private:
  // Where the aspect-fit image shows in the view.
  CGRect visibleImageRect() const;

  UIImageViewPtr m_view, m_reflection;
  UIViewPtr m_leftStroke, m_rightStroke, m_topStroke, m_bottomStroke;
  bool m_showStroke = false;
  bool m_showsReflection = false;
  QVariant m_value;
};
using QVImageControlPtr = std::shared_ptr<QVImageControl>;

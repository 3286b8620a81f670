#pragma once
// Colours of the kit: RGB, white and HSB, over a CGColor that keeps its colour space.

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGGeometry.h"

#include <QMetaType>

#include <memory>

class UIColor;
class UIImage;
using UIColorPtr = std::shared_ptr<UIColor>;

class UIColor {
public:
  explicit UIColor(CGColorRef color);

  static UIColorPtr colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static UIColorPtr colorWithWhite(CGFloat white, CGFloat alpha);
  static UIColorPtr colorWithHue(CGFloat hue, CGFloat saturation, CGFloat brightness, CGFloat alpha);
  // Null for a null colour.
  static UIColorPtr colorWithCGColor(const CGColorRef &color);
  // Tiles the image, at its scale, over what the colour fills; null without an image.
  static UIColorPtr colorWithPatternImage(const std::shared_ptr<UIImage> &image);

  static UIColorPtr blackColor();
  static UIColorPtr darkGrayColor();
  static UIColorPtr lightGrayColor();
  static UIColorPtr whiteColor();
  static UIColorPtr grayColor();
  static UIColorPtr redColor();
  static UIColorPtr greenColor();
  static UIColorPtr blueColor();
  static UIColorPtr cyanColor();
  static UIColorPtr yellowColor();
  static UIColorPtr magentaColor();
  static UIColorPtr orangeColor();
  static UIColorPtr purpleColor();
  static UIColorPtr brownColor();
  static UIColorPtr clearColor();

  // Each answers false (leaving the outputs alone) when the colour cannot be put that way; any
  // output may be null. Grey colours answer the RGB and HSB forms too; RGB colours have no white form;
  // pattern colours have none of them.
  bool getRed(CGFloat *red, CGFloat *green, CGFloat *blue, CGFloat *alpha) const;
  bool getHue(CGFloat *hue, CGFloat *saturation, CGFloat *brightness, CGFloat *alpha) const;
  bool getWhite(CGFloat *white, CGFloat *alpha) const;

  UIColorPtr colorWithAlphaComponent(CGFloat alpha) const;
  const CGColorRef &CGColor() const { return m_color; }
  QColor toQColor() const { return m_color->toQColor(); }

  // Fill and stroke colour (set), or one of them, of the current graphics context.
  void set() const;
  void setFill() const;
  void setStroke() const;

  bool isEqual(const UIColorPtr &other) const { return other && CGColorEqualToColor(m_color, other->m_color); }

private:
  CGColorRef m_color;
};

Q_DECLARE_METATYPE(UIColorPtr)

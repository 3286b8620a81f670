#pragma once
// What the shelves behind the library's covers look like: in the modern style a three-stop vertical
// gradient per shelf, in the classic style wood pictures rendered once per device and kept as
// files. Both the background views and the shelf art renderer read it; it holds values only.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

#include <memory>

class QVBookshelfImageConfiguration;
using QVBookshelfImageConfigurationPtr = std::shared_ptr<QVBookshelfImageConfiguration>;

class QVBookshelfImageConfiguration {
public:
  // The classic wood pictures for this device; every other value zero, nil or false.
  static QVBookshelfImageConfigurationPtr standardConfiguration();

  // Classic style.
  const UIImagePtr &shelfBackgroundImage() const { return m_shelfBackgroundImage; }
  void setShelfBackgroundImage(UIImagePtr image) { m_shelfBackgroundImage = std::move(image); }
  const UIImagePtr &topShelfShadingImage() const { return m_topShelfShadingImage; }
  void setTopShelfShadingImage(UIImagePtr image) { m_topShelfShadingImage = std::move(image); }
  const UIImagePtr &zelvarLogoImage() const { return m_zelvarLogoImage; }
  void setZelvarLogoImage(UIImagePtr image) { m_zelvarLogoImage = std::move(image); }
  const UIImagePtr &shelfImage() const { return m_shelfImage; }
  void setShelfImage(UIImagePtr image) { m_shelfImage = std::move(image); }
  const UIImagePtr &landscapeShelfImage() const { return m_landscapeShelfImage; }
  void setLandscapeShelfImage(UIImagePtr image) { m_landscapeShelfImage = std::move(image); }
  const UIImagePtr &shelfShadingImage() const { return m_shelfShadingImage; }
  void setShelfShadingImage(UIImagePtr image) { m_shelfShadingImage = std::move(image); }
  const UIImagePtr &alternateLandscapeShelfImage() const { return m_alternateLandscapeShelfImage; }
  void setAlternateLandscapeShelfImage(UIImagePtr image) { m_alternateLandscapeShelfImage = std::move(image); }

  // Modern style: the gradient of one shelf, the mid colour at shelfGradientMidY (0 top to 1 bottom).
  bool usesModernUI() const { return m_usesModernUI; }
  void setUsesModernUI(bool modern) { m_usesModernUI = modern; }
  const UIColorPtr &shelfGradientTopColor() const { return m_shelfGradientTopColor; }
  void setShelfGradientTopColor(UIColorPtr color) { m_shelfGradientTopColor = std::move(color); }
  const UIColorPtr &shelfGradientMidColor() const { return m_shelfGradientMidColor; }
  void setShelfGradientMidColor(UIColorPtr color) { m_shelfGradientMidColor = std::move(color); }
  CGFloat shelfGradientMidY() const { return m_shelfGradientMidY; }
  void setShelfGradientMidY(CGFloat y) { m_shelfGradientMidY = y; }
  const UIColorPtr &shelfGradientBottomColor() const { return m_shelfGradientBottomColor; }
  void setShelfGradientBottomColor(UIColorPtr color) { m_shelfGradientBottomColor = std::move(color); }

  int numberOfShelves() const { return m_numberOfShelves; }
  void setNumberOfShelves(int count) { m_numberOfShelves = count; }
  // Points.
  CGFloat topShelfHeight() const { return m_topShelfHeight; }
  void setTopShelfHeight(CGFloat height) { m_topShelfHeight = height; }
  CGFloat shelfHeight() const { return m_shelfHeight; }
  void setShelfHeight(CGFloat height) { m_shelfHeight = height; }

private:
  UIImagePtr m_shelfBackgroundImage;
  UIImagePtr m_topShelfShadingImage;
  UIImagePtr m_zelvarLogoImage;
  UIImagePtr m_shelfImage;
  UIImagePtr m_landscapeShelfImage;
  UIImagePtr m_shelfShadingImage;
  UIImagePtr m_alternateLandscapeShelfImage;
  bool m_usesModernUI = false;
  UIColorPtr m_shelfGradientTopColor;
  UIColorPtr m_shelfGradientMidColor;
  CGFloat m_shelfGradientMidY = 0;
  UIColorPtr m_shelfGradientBottomColor;
  int m_numberOfShelves = 0;
  CGFloat m_topShelfHeight = 0;
  CGFloat m_shelfHeight = 0;
};

#include "QVBookshelfBackgroundView.h"

#include "Device/QVDevice.h"
#include "UIKit/UIScreen.h"

namespace {

std::vector<CGColorRef> gradientColors(const QVBookshelfImageConfiguration &configuration) {
  std::vector<CGColorRef> colors;
  for (const UIColorPtr &color : {configuration.shelfGradientTopColor(), configuration.shelfGradientMidColor(),
                                  configuration.shelfGradientBottomColor()})
    colors.push_back(color ? color->CGColor() : UIColor::clearColor()->CGColor());
  return colors;
}

} // namespace

QVBookshelfBackgroundView::QVBookshelfBackgroundView(const CGRect &frame)
    : QVBookshelfBackgroundView(frame, QVDeviceIsPadIdiom() ? 192 : 139, CGSizeZero, CGSizeZero) {}

QVBookshelfBackgroundView::QVBookshelfBackgroundView(const CGRect &frame, CGFloat shelfHeight, CGSize portraitSize,
                                                     CGSize landscapeSize,
                                                     const QVBookshelfImageConfigurationPtr &imageConfiguration)
    : QVBookshelfBackgroundView(frame, shelfHeight, portraitSize, landscapeSize, CGSizeZero, imageConfiguration) {}

QVBookshelfBackgroundView::QVBookshelfBackgroundView(const CGRect &frame, CGFloat shelfHeight, CGSize portraitSize,
                                                     CGSize landscapeSize, CGSize alternateSize,
                                                     const QVBookshelfImageConfigurationPtr &imageConfiguration)
    : UIView(frame), m_shelfHeight(shelfHeight), m_imageConfiguration(imageConfiguration) {
  const int shelfCount = m_imageConfiguration ? m_imageConfiguration->numberOfShelves() : 0;
  if (!modern()) {
    // Nil until the renderer side is registered (logged once); the gradient tiles show instead.
    m_imageGenerator = QVBookshelfImageGenerator::make();
    if (m_imageGenerator) {
      m_imageGenerator->setNumberOfShelves(shelfCount);
      m_imageGenerator->setShelfHeight(m_shelfHeight);
      m_imageGenerator->setConfiguration(m_imageConfiguration);
      const bool pad = QVDeviceIsPadIdiom();
      if (portraitSize.width == 0 && portraitSize.height == 0)
        portraitSize = pad ? CGSizeMake(768, 1024) : CGSizeMake(320, 480);
      if (landscapeSize.width == 0 && landscapeSize.height == 0)
        landscapeSize = pad ? CGSizeMake(1024, 768) : CGSizeMake(480, 320);
      const CGFloat scale = UIScreen::mainScreen()->scale();
      m_imageGenerator->createWithSize(landscapeSize, pad, false, scale);
      m_imageGenerator->createWithSize(portraitSize, pad, true, scale);
      if (alternateSize.width != 0 || alternateSize.height != 0)
        m_imageGenerator->createWithSize(alternateSize, pad, false, scale, true);
    }
  }

  // The bounds of a view not yet shared are its frame's size at the origin.
  m_shelves = std::make_shared<QVLibraryTiledBackgroundView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  m_shelves->setHeight(m_shelfHeight);
  m_shelves->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_shelves->setClipsToBounds(true);
  const QVBookshelfImageConfigurationPtr configuration = m_imageConfiguration;
  m_shelves->setTileCount(shelfCount, [configuration](int, const CGRect &tileFrame) -> UIViewPtr {
    auto tile = std::make_shared<QVLibraryTileView>(tileFrame);
    if (configuration) {
      tile->gradientLayer()->setLocations({0, configuration->shelfGradientMidY(), 1});
      tile->gradientLayer()->setColors(gradientColors(*configuration));
    }
    return tile;
  });

  if (!modern()) {
    m_topShelfImageView = std::make_shared<UIImageView>();
    m_topShelfImageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  } else {
    m_topGradientView = std::make_shared<QVLibraryTileView>(frame);
    const CGFloat topHeight = m_imageConfiguration->topShelfHeight();
    const CGFloat midY =
        topHeight != 0 ? m_imageConfiguration->shelfGradientMidY() * m_imageConfiguration->shelfHeight() / topHeight
                       : 0;
    m_topGradientView->gradientLayer()->setLocations({0, midY, 1});
    m_topGradientView->gradientLayer()->setColors(gradientColors(*m_imageConfiguration));
  }
}

void QVBookshelfBackgroundView::attachSubviews() {
  if (m_shelves->superview().get() == this) return;
  setOpaque(true);
  addSubview(m_shelves);
  if (m_topShelfImageView) addSubview(m_topShelfImageView);
  // Behind the shelves: it shows above the first row when the content is pulled past the top.
  if (m_topGradientView) insertSubviewBelowSubview(m_topGradientView, m_shelves);
}

void QVBookshelfBackgroundView::setOffset(CGPoint offset) {
  if (offset.x == m_offset.x && offset.y == m_offset.y) return;
  m_offset = offset;
  setNeedsLayout();
}

void QVBookshelfBackgroundView::layoutSubviews() {
  attachSubviews();
  const CGRect b = bounds();
  if (modern()) {
    const CGFloat topHeight = m_imageConfiguration->topShelfHeight();
    m_topGradientView->setFrame(CGRectMake(m_offset.x, -m_offset.y - (topHeight - m_imageConfiguration->shelfHeight()),
                                           b.size.width, topHeight));
  } else if (m_imageGenerator) {
    const bool portrait = QVStatusBarIsPortrait();
    const auto &g = m_imageGenerator;
    const UIImagePtr top = m_useAlternateSize
                               ? (portrait ? g->alternatePortraitTopShelfImage() : g->alternateLandscapeTopShelfImage())
                               : (portrait ? g->portraitTopShelfImage() : g->landscapeTopShelfImage());
    m_topShelfImageView->setImage(top);
    const CGFloat imageHeight = top ? top->size().height : 0;
    m_topShelfImageView->setFrame(
        CGRectMake(m_offset.x, m_shelfHeight - imageHeight - m_offset.y, b.size.width, imageHeight));
    m_shelves->setImages(m_useAlternateSize
                             ? (portrait ? g->alternatePortraitImageArray() : g->alternateLandscapeImageArray())
                             : (portrait ? g->portraitImageArray() : g->landscapeImageArray()));
  }
  m_shelves->setOffset(m_offset);
}

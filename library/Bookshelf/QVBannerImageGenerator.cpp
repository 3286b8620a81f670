#include "Bookshelf/QVBannerImageGenerator.h"

#include "Device/QVDevice.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <cmath>

UIImagePtr QVBannerImageGenerator::bannerWithBackgroundImage(const UIImagePtr &background, const QString &text,
                                                             int positioning) {
  if (!background || text.isEmpty()) return nullptr;
  const CGSize size = background->size();
  const bool right = positioning == 1;
  const bool pad = QVDeviceIsPadIdiom();
  UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (right) {
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, size.width, 0);
    CGContextScaleCTM(context, -1, 1);
    background->drawAtPoint({0, 0});
    CGContextRestoreGState(context);
  } else {
    background->drawAtPoint({0, 0});
  }

  // One line within three quarters of the width, the font shrunk down to 7 points.
  const CGFloat available = std::floor(0.75 * size.width);
  CGFloat fontSize = 13;
  UIFontPtr font = UIFont::boldSystemFontOfSize(fontSize);
  while (fontSize > 7 && sizeWithFont(text, font).width > available) {
    fontSize -= 0.5;
    font = UIFont::boldSystemFontOfSize(fontSize);
  }
  const CGFloat textWidth = std::min(available, sizeWithFont(text, font).width);

  CGContextRotateCTM(context, right ? -M_PI_4 : M_PI_4);
  if (right)
    CGContextTranslateCTM(context, pad ? -19 : -15, pad ? 23 : 19);
  else
    CGContextTranslateCTM(context, pad ? 19 : 15, pad ? -18 : -14);
  const CGFloat x = (available - textWidth) / 2;
  const CGFloat y = -font->lineHeight() / 2;
  UIColor::colorWithWhite(0.5, 1)->setFill();
  drawAtPoint(text, {x + (right ? -0.7071 : 0.7071), y - 0.7071}, available, font, NSLineBreakByClipping);
  UIColor::whiteColor()->setFill();
  drawAtPoint(text, {x, y}, available, font, NSLineBreakByClipping);
  UIImagePtr banner = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return banner;
}

QVBannerImageGenerator::QVBannerImageGenerator()
    : m_dispatchQueue(dispatch_queue_create("com.zelvar.lumora.QVBannerImageGenerator")) {}

QVBannerImageGenerator::~QVBannerImageGenerator() = default;

void QVBannerImageGenerator::onQueue(const dispatch_block_t &block) {
  // A call from the queue's own block would wait for itself.
  if (dispatch_get_current_queue() == m_dispatchQueue)
    block();
  else
    dispatch_sync(m_dispatchQueue, block);
}

UIImagePtr QVBannerImageGenerator::bannerWithBackgroundName(const QString &backgroundName, const QString &text,
                                                            int positioning) {
  UIImagePtr result;
  onQueue([&] {
    const QString key = QStringLiteral("{%1}-{%2}-{%3}").arg(text, backgroundName).arg(positioning);
    if (const auto found = m_banners.constFind(key); found != m_banners.constEnd()) {
      result = found.value();
      return;
    }
    const UIImagePtr background = QV::uncachedImageNamed(backgroundName);
    if (!background) return;
    result = bannerWithBackgroundImage(background, text, positioning);
    if (result) {
      ++m_renderCount;
      m_banners.insert(key, result);
    }
  });
  return result;
}

void QVBannerImageGenerator::clearCache() {
  onQueue([this] { m_banners.clear(); });
}

UIImageViewPtr QVCollectionChangeParameters::imageView() {
  if (!m_imageView && m_image) m_imageView = std::make_shared<UIImageView>(m_image);
  return m_imageView;
}

QString QVCollectionChangeParameters::description() const {
  const CGRect frame = m_primaryView ? m_primaryView->frame() : CGRectZero;
  const QString image = m_image ? QStringLiteral("UIImage %1 x %2").arg(m_image->size().width).arg(m_image->size().height)
                                : QStringLiteral("(null)");
  return NSStringWithFormat(
      QStringLiteral("<%@: 0x%@> {_image:[%@]; _rect:[origin:[%0.1f,%0.1f], size:[%0.1f,%0.1f]]; _indexPath:[%@]}"),
      QStringLiteral("QVCollectionChangeParameters"), QString::number(quintptr(this), 16), image, frame.origin.x,
      frame.origin.y, frame.size.width, frame.size.height,
      m_indexPath ? m_indexPath->description() : QStringLiteral("(null)"));
}

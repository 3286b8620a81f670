#include "UIImage.h"

#include "UIDevice.h"
#include "UIGraphics.h"
#include "UIScreen.h"

#include "CoreGraphics/CGImageDestination.h"
#include "CoreGraphics/CGImageSource.h"
#include "Foundation/NSPathUtilities.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Mirror or flip first, then a quarter turn clockwise: the order Qt's readers use.
QImage applyOrientation(const QImage &src, UIImageOrientation o) {
  bool mirror = false, flip = false, turn = false;
  switch (o) {
  case UIImageOrientationUp: return src;
  case UIImageOrientationDown: mirror = flip = true; break;
  case UIImageOrientationLeft: mirror = flip = turn = true; break;
  case UIImageOrientationRight: turn = true; break;
  case UIImageOrientationUpMirrored: mirror = true; break;
  case UIImageOrientationDownMirrored: flip = true; break;
  case UIImageOrientationLeftMirrored: flip = turn = true; break;
  case UIImageOrientationRightMirrored: mirror = turn = true; break;
  }
  QImage out = src.mirrored(mirror, flip);
  if (turn) out = out.transformed(QTransform().rotate(90));
  return out;
}

bool turned(UIImageOrientation o) {
  return o == UIImageOrientationLeft || o == UIImageOrientationRight || o == UIImageOrientationLeftMirrored ||
         o == UIImageOrientationRightMirrored;
}

UIImagePtr decode(const CGImageSourceRef &source, CGFloat scale) {
  if (!source) return nullptr;
  CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, {});
  if (!image) return nullptr;
  const int exif = CGImageSourceCopyPropertiesAtIndex(source, 0, {}).value(kCGImagePropertyOrientation).toInt();
  return std::make_shared<UIImage>(image, scale, UIImageOrientationFromEXIF(exif));
}

// "name@2x~ipad.png" has scale 2.
CGFloat scaleFromFileName(const QString &path) {
  static const QRegularExpression suffix(QStringLiteral("@([0-9]+)x(~[a-z]+)?(\\.[^.]*)?$"));
  const auto m = suffix.match(QFileInfo(path).fileName());
  return m.hasMatch() ? std::max(1, m.captured(1).toInt()) : 1;
}

std::mutex &namedMutex() {
  static std::mutex m;
  return m;
}

QHash<QString, UIImagePtr> &namedCache() {
  static QHash<QString, UIImagePtr> cache;
  return cache;
}

// Which file a name came from, by bundle, name, screen scale and idiom: a name asked for again
// (a cell's badge, per cell) finds its file without looking past the candidates again.
QHash<QString, QString> &namedPaths() {
  static QHash<QString, QString> paths;
  return paths;
}

} // namespace

UIImageOrientation UIImageOrientationFromEXIF(int exif) {
  switch (exif) {
  case 2: return UIImageOrientationUpMirrored;
  case 3: return UIImageOrientationDown;
  case 4: return UIImageOrientationDownMirrored;
  case 5: return UIImageOrientationLeftMirrored;
  case 6: return UIImageOrientationRight;
  case 7: return UIImageOrientationRightMirrored;
  case 8: return UIImageOrientationLeft;
  default: return UIImageOrientationUp;
  }
}

int UIImageOrientationToEXIF(UIImageOrientation orientation) {
  switch (orientation) {
  case UIImageOrientationUp: return 1;
  case UIImageOrientationUpMirrored: return 2;
  case UIImageOrientationDown: return 3;
  case UIImageOrientationDownMirrored: return 4;
  case UIImageOrientationLeftMirrored: return 5;
  case UIImageOrientationRight: return 6;
  case UIImageOrientationRightMirrored: return 7;
  case UIImageOrientationLeft: return 8;
  }
  return 1;
}

UIImage::UIImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation)
    : m_image(std::move(image)), m_scale(scale > 0 ? scale : 1), m_orientation(orientation) {}

UIImagePtr UIImage::imageNamed(const QString &name) { return imageNamed(name, NSBundle::mainBundle()); }

UIImagePtr UIImage::imageNamed(const QString &name, const NSBundlePtr &bundle) {
  if (name.isEmpty() || !bundle) return nullptr;
  const int screen = std::clamp(int(std::lround(UIScreen::mainScreen()->scale())), 1, 3);
  const bool pad = UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad;
  // The image a thread asked for last, as it asks again row after row (a placeholder, a badge):
  // named images are never dropped, so the same question has the same answer.
  struct Last {
    QString name, resources;
    int screen = 0;
    bool pad = false;
    UIImagePtr image;
  };
  thread_local Last last;
  if (last.image && last.screen == screen && last.pad == pad && last.name == name &&
      last.resources == bundle->resourcePath())
    return last.image;
  const auto remember = [&](const UIImagePtr &image) {
    if (image) last = {name, bundle->resourcePath(), screen, pad, image};
    return image;
  };
  const QString asked = bundle->resourcePath() + u'\n' + name + u'\n' + QString::number(screen) + (pad ? u'p' : u'n');
  {
    std::lock_guard lock(namedMutex());
    if (const auto found = namedPaths().constFind(asked); found != namedPaths().constEnd())
      if (const auto it = namedCache().constFind(*found); it != namedCache().constEnd()) return remember(*it);
  }
  QString base = name, ext;
  const QString suffix = QFileInfo(name).suffix().toLower();
  if (!suffix.isEmpty() && QStringList{"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "ico"}.contains(suffix)) {
    base = name.left(name.size() - suffix.size() - 1);
    ext = QFileInfo(name).suffix();
  }
  QList<int> scales{screen};
  for (int s = screen + 1; s <= 3; ++s)
    scales << s;
  for (int s = screen - 1; s >= 1; --s)
    scales << s;
  const QStringList exts = ext.isEmpty() ? QStringList{QStringLiteral("png"), QStringLiteral("jpg")} : QStringList{ext};
  const QStringList devices =
      pad ? QStringList{QStringLiteral("~ipad"), QString()} : QStringList{QStringLiteral("~iphone"), QString()};
  for (int s : scales) {
    const QString scaled = s == 1 ? QString() : QStringLiteral("@%1x").arg(s);
    for (const QString &device : devices) {
      for (const QString &e : exts) {
        const QString path = bundle->pathForResource(base + scaled + device, e);
        if (path.isEmpty()) continue;
        {
          std::lock_guard lock(namedMutex());
          if (const auto it = namedCache().constFind(path); it != namedCache().constEnd()) {
            namedPaths().insert(asked, path);
            return *it;
          }
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        UIImagePtr image = imageWithData(file.readAll(), s);
        if (!image) {
          qWarning() << "UIImage: cannot decode" << path;
          continue;
        }
        std::lock_guard lock(namedMutex());
        namedCache().insert(path, image);
        namedPaths().insert(asked, path);
        return image;
      }
    }
  }
  return nullptr;
}

UIImagePtr UIImage::imageWithContentsOfFile(const QString &path) {
  if (path.isEmpty()) return nullptr;
  return decode(CGImageSourceCreateWithURL(QUrl::fromLocalFile(path), {}), scaleFromFileName(path));
}

UIImagePtr UIImage::imageWithData(const QByteArray &data, CGFloat scale) {
  return decode(CGImageSourceCreateWithData(data, {}), scale);
}

UIImagePtr UIImage::imageWithCGImage(const CGImageRef &image, CGFloat scale, UIImageOrientation orientation) {
  return image ? std::make_shared<UIImage>(image, scale, orientation) : nullptr;
}

CGSize UIImage::size() const {
  const CGFloat w = CGFloat(CGImageGetWidth(m_image)) / m_scale, h = CGFloat(CGImageGetHeight(m_image)) / m_scale;
  return turned(m_orientation) ? CGSize{h, w} : CGSize{w, h};
}

QImage UIImage::uprightImage() const {
  std::call_once(m_uprightOnce, [this] {
    if (m_image) m_upright = applyOrientation(m_image->qImage(), m_orientation);
  });
  return m_upright;
}

UIImagePtr UIImage::resizableImageWithCapInsets(const UIEdgeInsets &insets, UIImageResizingMode mode) const {
  auto copy = std::make_shared<UIImage>(m_image, m_scale, m_orientation);
  copy->m_capInsets = insets;
  copy->m_resizingMode = mode;
  copy->m_resizable = insets != UIEdgeInsetsZero;
  copy->m_renderingMode = m_renderingMode;
  return copy;
}

UIImagePtr UIImage::stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const {
  const CGSize s = size();
  const CGFloat left = std::max<NSInteger>(0, leftCapWidth), top = std::max<NSInteger>(0, topCapHeight);
  const UIEdgeInsets caps{top, left, top > 0 ? std::max<CGFloat>(0, s.height - top - 1) : 0,
                          left > 0 ? std::max<CGFloat>(0, s.width - left - 1) : 0};
  return resizableImageWithCapInsets(caps, UIImageResizingModeStretch);
}

UIImagePtr UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
  auto copy = resizableImageWithCapInsets(m_capInsets, m_resizingMode);
  copy->m_renderingMode = mode;
  return copy;
}

void UIImage::drawAtPoint(CGPoint point) const { drawAtPoint(point, kCGBlendModeNormal, 1); }

void UIImage::drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const {
  drawInRect({point, size()}, blendMode, alpha);
}

void UIImage::drawInRect(const CGRect &rect) const { drawInRect(rect, kCGBlendModeNormal, 1); }

void UIImage::drawInRect(const CGRect &rect, CGBlendMode blendMode, CGFloat alpha) const {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || !m_image || CGRectIsEmpty(rect)) return;
  const QImage pixels = uprightImage();
  const CGRect r = CGRectStandardize(rect);
  const QRectF target(r.origin.x, r.origin.y, r.size.width, r.size.height);
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, blendMode);
  CGContextSetAlpha(c, alpha);
  c->draw([&](QPainter &p) {
    if (m_resizable)
      drawNinePart(p, target, pixels);
    else
      p.drawImage(target, pixels);
  });
  CGContextRestoreGState(c);
}

void UIImage::drawNinePart(QPainter &p, const QRectF &target, const QImage &pixels) const {
  const qreal s = m_scale;
  const UIEdgeInsets &in = m_capInsets;
  // Columns and rows of the source (pixels) and of the target (points).
  const qreal sx[4] = {0, in.left * s, pixels.width() - in.right * s, qreal(pixels.width())};
  const qreal sy[4] = {0, in.top * s, pixels.height() - in.bottom * s, qreal(pixels.height())};
  // The source span of part i (0 near cap, 1 middle, 2 far cap). Caps that meet (a badge capped
  // at half its width each side) leave no middle: the pixel line where they meet stretches
  // instead, so a grown image has no hole in it.
  const auto span = [](const qreal (&edges)[4], int i, int extent) -> std::pair<qreal, qreal> {
    if (i != 1 || edges[2] > edges[1] || extent <= 0) return {edges[i], edges[i + 1]};
    const qreal at = std::clamp(std::floor(edges[1]), qreal(0), qreal(extent - 1));
    return {at, at + 1};
  };
  // Caps wider or taller than the target share it in their own proportion; otherwise the far
  // cap would be drawn over the near one.
  const auto fit = [](qreal near, qreal far, qreal room) {
    const qreal f = near + far > room && near + far > 0 ? room / (near + far) : 1;
    return std::pair{near * f, far * f};
  };
  const auto [left, right] = fit(in.left, in.right, target.width());
  const auto [top, bottom] = fit(in.top, in.bottom, target.height());
  const qreal tx[4] = {target.left(), target.left() + left, target.right() - right, target.right()};
  const qreal ty[4] = {target.top(), target.top() + top, target.bottom() - bottom, target.bottom()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const auto [x0, x1] = span(sx, col, pixels.width());
      const auto [y0, y1] = span(sy, row, pixels.height());
      const QRectF src(x0, y0, x1 - x0, y1 - y0);
      const QRectF dst(tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]);
      if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) continue;
      const bool corner = (row != 1) && (col != 1);
      // Each part on its own: smooth scaling of a part must not blend in its neighbours' pixels,
      // which would leave a seam along every cap.
      const QImage part = pixels.copy(src.toAlignedRect());
      if (corner || m_resizingMode == UIImageResizingModeStretch) {
        p.drawImage(dst, part);
        continue;
      }
      // Tiles keep the part's own size in points along the stretched direction.
      QBrush brush(part);
      QTransform t;
      t.translate(dst.left(), dst.top());
      t.scale(col == 1 ? 1 / s : dst.width() / src.width(), row == 1 ? 1 / s : dst.height() / src.height());
      brush.setTransform(t);
      p.fillRect(dst, brush);
    }
  }
}

namespace {

QByteArray encode(const UIImagePtr &image, const QString &type, const QVariantMap &properties) {
  if (!image || !image->CGImage()) return {};
  QByteArray data;
  const CGImageDestinationRef dest = CGImageDestinationCreateWithData(&data, type, 1, {});
  CGImageDestinationAddImage(dest, std::make_shared<CGImage>(image->uprightImage()), properties);
  if (!CGImageDestinationFinalize(dest)) return {};
  return data;
}

} // namespace

QByteArray UIImagePNGRepresentation(const UIImagePtr &image) { return encode(image, kUTTypePNG, {}); }

QByteArray UIImageJPEGRepresentation(const UIImagePtr &image, CGFloat compressionQuality) {
  return encode(image, kUTTypeJPEG, {{kCGImageDestinationLossyCompressionQuality, compressionQuality}});
}

void UIImageWriteToSavedPhotosAlbum(const UIImagePtr &image,
                                    const std::function<void(const UIImagePtr &, const NSErrorPtr &)> &completion) {
  static std::mutex mutex;
  NSErrorPtr error;
  const QByteArray jpeg = UIImageJPEGRepresentation(image, 0.9);
  const QString dir = platform::dataDirectory() + QStringLiteral("/Media/DCIM/100APPLE");
  if (jpeg.isEmpty()) {
    error = NSError::errorWithDomain(QStringLiteral("ALAssetsLibraryErrorDomain"), -3304,
                                     {{NSLocalizedDescriptionKey, QStringLiteral("The image could not be encoded")}});
  } else {
    std::lock_guard lock(mutex);
    int n = 1;
    while (QFileInfo::exists(dir + QStringLiteral("/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'))))
      ++n;
    const QString path = dir + QStringLiteral("/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
    QSaveFile file(path);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
      qWarning() << "UIImageWriteToSavedPhotosAlbum: cannot write" << path << ":" << file.errorString();
      error = NSError::errorWithDomain(QStringLiteral("ALAssetsLibraryErrorDomain"), -3301,
                                       {{NSLocalizedDescriptionKey, file.errorString()}});
    }
  }
  if (!image) qWarning("UIImageWriteToSavedPhotosAlbum: no image");
  if (completion) completion(image, error);
}

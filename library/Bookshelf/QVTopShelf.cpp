#include "QVTopShelf.h"

#include "Bookshelf/QVImageUtilities.h"
#include "Bookshelf/_QVBookshelfImageGeneratorWriteOperation.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGImageDestination.h"
#include "CoreGraphics/CGImageProperties.h"
#include "Device/QVDevice.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

const QString kTopShelfBaseName = QStringLiteral("topShelf-v0");
const QString kShelfBaseName = QStringLiteral("shelf-v0");
constexpr CGFloat kShelfOverlap = 14;

CGFloat topMargin(bool pad) { return pad ? 24 : 18; }
CGFloat topArea(bool pad) { return pad ? 576 : 341; }
CGFloat logoLift(bool pad) { return pad ? 0 : 20; }

struct NameParts {
  QString device, orientation, variant, scale, extension;
};

NameParts nameParts(bool isPad, bool isPortrait, CGFloat scale, const QString &type, bool alternate) {
  return {isPad ? QStringLiteral("-ipad") : QStringLiteral("-iphone"),
          isPortrait ? QString() : QStringLiteral("-landscape"), alternate ? QStringLiteral("-alt") : QString(),
          std::floor(scale) == 2 ? QStringLiteral("@2x") : QString(),
          type == kUTTypePNG ? QStringLiteral("png") : QStringLiteral("jpg")};
}

// A picture put down at many places in one size: scaled once, then put down pixel for pixel
// wherever it lands on whole device pixels (the same pixels as scaling it there).
class QVTopShelf_Stamp {
public:
  QVTopShelf_Stamp(UIImagePtr image, CGSize size, CGFloat scale) : m_image(std::move(image)), m_size(size), m_scale(scale) {
    if (!m_image || !whole(size.width) || !whole(size.height)) return;
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    m_image->drawInRect(CGRectMake(0, 0, size.width, size.height));
    m_scaled = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
  }
  void drawAt(CGPoint origin) const {
    if (!m_image) return;
    const bool pixelForPixel = m_scaled && whole(origin.x) && whole(origin.y);
    (pixelForPixel ? m_scaled : m_image)->drawInRect({origin, m_size});
  }

private:
  bool whole(CGFloat points) const { return std::floor(points * m_scale) == points * m_scale; }

  UIImagePtr m_image;
  CGSize m_size;
  CGFloat m_scale;
  UIImagePtr m_scaled;
};

// A picture whose rows are all alike, stretched over an area: every row of the stretch is then
// the same, so a band of it a few points high is stretched once and put down pixel for pixel
// all the way down (the same pixels as stretching it over the whole area, at a fraction of the
// smoothing).
class QVTopShelf_Band {
public:
  QVTopShelf_Band(UIImagePtr image, CGSize size, CGFloat scale) : m_image(std::move(image)), m_size(size), m_scale(scale) {
    if (!m_image || !whole(size.width) || !whole(size.height) || !rowsAlike(m_image->uprightImage())) return;
    const CGFloat height = std::min(size.height, kBandHeight);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(size.width, height), false, scale);
    m_image->drawInRect(CGRectMake(0, 0, size.width, height));
    m_band = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
  }
  void drawAt(CGPoint origin) const {
    if (!m_image) return;
    if (!m_band || !whole(origin.x) || !whole(origin.y)) {
      m_image->drawInRect({origin, m_size});
      return;
    }
    const CGFloat band = m_band->size().height;
    CGFloat y = 0;
    for (; y + band <= m_size.height; y += band)
      m_band->drawInRect(CGRectMake(origin.x, origin.y + y, m_size.width, band));
    if (y >= m_size.height) return;
    // The rest, cut from the band (whole pixels, as the area is).
    const CGFloat rest = m_size.height - y;
    const CGImageRef cut = CGImageCreateWithImageInRect(
        m_band->CGImage(), CGRectMake(0, 0, m_size.width * m_scale, std::round(rest * m_scale)));
    UIImage::imageWithCGImage(cut, m_scale, UIImageOrientationUp)
        ->drawInRect(CGRectMake(origin.x, origin.y + y, m_size.width, rest));
  }

private:
  static constexpr CGFloat kBandHeight = 32;

  bool whole(CGFloat points) const { return std::floor(points * m_scale) == points * m_scale; }
  static bool rowsAlike(const QImage &pixels) {
    if (pixels.isNull()) return false;
    const auto bytes = std::size_t(pixels.width()) * std::size_t(pixels.depth()) / 8;
    for (int y = 1; y < pixels.height(); ++y)
      if (std::memcmp(pixels.constScanLine(y), pixels.constScanLine(0), bytes) != 0) return false;
    return true;
  }

  UIImagePtr m_image;
  CGSize m_size;
  CGFloat m_scale;
  UIImagePtr m_band;
};

} // namespace

QVTopShelf::QVTopShelf(CGSize size, CGFloat scale, CGFloat shelfHeight, unsigned numberOfShelves, bool isPad,
                       bool isPortrait, bool isAlternate, bool useSynchronousWrites, const QString &outputDirectory,
                       const std::shared_ptr<QVBookshelfImageConfiguration> &configuration)
    : m_size(size), m_scale(scale), m_shelfHeight(shelfHeight), m_numberOfShelves(numberOfShelves), m_isPad(isPad),
      m_isPortrait(isPortrait), m_isAlternate(isAlternate), m_useSynchronousWrites(useSynchronousWrites),
      m_outputDirectory(outputDirectory), m_configuration(configuration) {}

QVTopShelf::~QVTopShelf() { releaseImages(); }

NSOperationQueuePtr QVTopShelf::writeQueue() {
  static const NSOperationQueuePtr queue = [] {
    auto q = std::make_shared<NSOperationQueue>();
    q->setMaxConcurrentOperationCount(1);
    return q;
  }();
  return queue;
}

unsigned QVTopShelf::effectiveNumberOfShelves() const {
  const unsigned n = m_numberOfShelves ? m_numberOfShelves : (m_isPad ? 8 : 6);
  return std::min(n, kMaximumShelves);
}

// The standard configuration is the classic one.
bool QVTopShelf::modernUI() const { return m_configuration && m_configuration->usesModernUI(); }

UIImagePtr QVTopShelf::image() {
  if (m_image) return m_image;
  if (_testImagesExistIsPad(m_isPad, m_isPortrait, m_scale, m_isAlternate) && loadFromFiles()) return m_image;
  _createWithSize(m_size, m_scale, m_isPad, m_isPortrait, m_isAlternate, false, modernUI());
  return m_image;
}

bool QVTopShelf::loadFromFiles() {
  const bool modern = modernUI();
  const QString top =
      _fileNameWithBaseName(kTopShelfBaseName, m_isPad, m_isPortrait, m_scale, kUTTypeJPEG, m_isAlternate, modern);
  const CGImageRef picture = copyImageAtPath(QDir(m_outputDirectory).filePath(top));
  _loadImagesIsPad(m_isPad, m_isPortrait, m_scale, m_isAlternate);
  const unsigned n = effectiveNumberOfShelves();
  bool complete = picture != nullptr;
  for (unsigned i = 0; i < n; ++i)
    complete = complete && m_shelves[i];
  if (!complete) {
    // A damaged file counts as missing: everything is drawn again.
    clearSlots();
    return false;
  }
  m_image = UIImage::imageWithCGImage(picture, std::floor(m_scale) == 2 ? 2 : 1, UIImageOrientationUp);
  return true;
}

std::vector<UIImagePtr> QVTopShelf::imageArray() {
  const unsigned n = effectiveNumberOfShelves();
  if (!m_shelves[0]) {
    // The files of this renderer's own scale: another scale names other files.
    _loadImagesIsPad(m_isPad, m_isPortrait, m_scale, m_isAlternate);
    bool complete = true;
    for (unsigned i = 0; i < n; ++i)
      complete = complete && m_shelves[i];
    if (!complete) {
      clearSlots();
      _createWithSize(m_size, m_scale, m_isPad, m_isPortrait, m_isAlternate, false, modernUI());
    }
  }
  std::vector<UIImagePtr> images;
  if (!m_shelves[0]) return images;
  for (unsigned i = 0; i < n; ++i)
    if (m_shelves[i]) images.push_back(UIImage::imageWithCGImage(m_shelves[i], 1, UIImageOrientationUp));
  return images;
}

void QVTopShelf::clearSlots() {
  for (auto &slot : m_shelves)
    slot.reset();
}

void QVTopShelf::releaseImages() {
  clearSlots();
  m_image.reset();
}

CGImageRef QVTopShelf::copyImageAtPath(const QString &path) {
  // A JPEG cut short still decodes, padded with grey: without its end marker it counts as missing.
  QFile file(path);
  if (file.open(QIODevice::ReadOnly) && file.size() >= 4) {
    const QByteArray head = file.read(2);
    if (head == QByteArray("\xff\xd8", 2) && (!file.seek(file.size() - 2) || file.read(2) != QByteArray("\xff\xd9", 2)))
      return nullptr;
  }
  return QVImageCreateFromURL(QUrl::fromLocalFile(path));
}

QString QVTopShelf::_fileNameWithBaseName(const QString &baseName, bool isPad, bool isPortrait, CGFloat scale,
                                          const QString &type, bool alternate, bool modernUI) {
  const NameParts p = nameParts(isPad, isPortrait, scale, type, alternate);
  if (modernUI)
    return QStringLiteral("%1%2%3%4-%5-m%6.%7")
        .arg(baseName, p.device, p.orientation, p.variant, QStringLiteral("02"), p.scale, p.extension);
  return baseName + p.device + p.orientation + p.variant + p.scale + u'.' + p.extension;
}

QString QVTopShelf::_fileNameAtIndex(long index, bool isPad, bool isPortrait, CGFloat scale, const QString &type,
                                     bool alternate, bool modernUI) {
  const NameParts p = nameParts(isPad, isPortrait, scale, type, alternate);
  // The flat style draws every shelf alike: they share one file.
  const QString number = modernUI ? QStringLiteral("02") : QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
  return kShelfBaseName + p.device + p.orientation + p.variant + u'-' + number +
         (modernUI ? QStringLiteral("-m-") : QString()) + p.scale + u'.' + p.extension;
}

bool QVTopShelf::_testImagesExistIsPad(bool isPad, bool isPortrait, CGFloat scale, bool alternate) const {
  NSErrorPtr error;
  const auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(m_outputDirectory, &error);
  if (!names) {
    QVLog("Could not read contentsOfDirectoryAtPath:%@ -- Error: %@", m_outputDirectory,
          error ? error->description() : QString());
    return false;
  }
  const QSet<QString> present(names->begin(), names->end());
  const bool modern = modernUI();
  for (unsigned i = 0; i < effectiveNumberOfShelves(); ++i)
    if (!present.contains(_fileNameAtIndex(long(i), isPad, isPortrait, scale, kUTTypeJPEG, alternate, modern)))
      return false;
  return present.contains(
      _fileNameWithBaseName(kTopShelfBaseName, isPad, isPortrait, scale, kUTTypeJPEG, alternate, modern));
}

void QVTopShelf::_loadImagesIsPad(bool isPad, bool isPortrait, CGFloat scale, bool alternate) {
  clearSlots();
  const bool modern = modernUI();
  const unsigned n = effectiveNumberOfShelves();
  const QDir directory(m_outputDirectory);
  for (unsigned i = 0; i < n; ++i)
    m_shelves[i] = copyImageAtPath(
        directory.filePath(_fileNameAtIndex(long(i), isPad, isPortrait, scale, kUTTypeJPEG, alternate, modern)));
  _reorderShelves(m_shelves, n);
}

void QVTopShelf::_removeImagesIsPad(bool isPad, bool isPortrait, CGFloat scale, bool alternate) {
  const auto manager = NSFileManager::defaultManager();
  const bool modern = modernUI();
  const QDir directory(m_outputDirectory);
  QStringList paths;
  for (unsigned i = 0; i < effectiveNumberOfShelves(); ++i)
    paths << directory.filePath(_fileNameAtIndex(long(i), isPad, isPortrait, scale, kUTTypeJPEG, alternate, modern));
  paths << directory.filePath(
      _fileNameWithBaseName(kTopShelfBaseName, isPad, isPortrait, scale, kUTTypeJPEG, alternate, modern));
  for (const QString &path : paths)
    if (manager->fileExistsAtPath(path)) (void)manager->removeItemAtPath(path);
}

void QVTopShelf::_reorderShelves(Slots &shelves, unsigned count) {
  count = std::min(count, kMaximumShelves);
  if (count < 2) return;
  std::rotate(shelves.begin(), shelves.begin() + count - 1, shelves.begin() + count);
}

UIImagePtr QVTopShelf::_copyFromCGImage(const CGImageRef &image, CGFloat scale) {
  if (!image) return nullptr;
  return QVSystemVersionAtLeast4_0() ? UIImage::imageWithCGImage(image, scale, UIImageOrientationUp)
                                     : UIImage::imageWithCGImage(image);
}

void QVTopShelf::writeImage(const CGImageRef &image, const QString &fileName) const {
  auto operation =
      _QVBookshelfImageGeneratorWriteOperation::operationWithPathTypeImage(QDir(m_outputDirectory).filePath(fileName),
                                                                          kUTTypeJPEG, image);
  if (m_useSynchronousWrites)
    operation->main();
  else
    writeQueue()->addOperation(operation);
}

void QVTopShelf::_createWithSize(CGSize size, CGFloat scale, bool isPad, bool isPortrait, bool isAlternate,
                                 bool imagesExist, bool modernUI) {
  const unsigned n = effectiveNumberOfShelves();
  if (imagesExist) {
    _loadImagesIsPad(isPad, isPortrait, scale, isAlternate);
    return;
  }
  if (!m_configuration) m_configuration = QVBookshelfImageConfiguration::standardConfiguration();
  const auto &config = *m_configuration;
  const CGFloat w = size.width, hs = m_shelfHeight;
  const CGFloat m = topMargin(isPad), a = topArea(isPad), v = a + hs;
  clearSlots();

  if (modernUI) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w * scale, (m + a) * scale), false, scale);
    if (const UIColorPtr top = config.shelfGradientTopColor()) {
      CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), top->CGColor());
      CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w * scale, (m + a) * scale));
    }
    m_image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, hs), false, scale);
    std::vector<CGColorRef> colors;
    std::vector<double> locations;
    const auto add = [&](const UIColorPtr &color, double location) {
      colors.push_back(color ? color->CGColor() : UIColor::clearColor()->CGColor());
      locations.push_back(location);
    };
    add(config.shelfGradientTopColor(), 0);
    if (config.shelfGradientMidColor()) add(config.shelfGradientMidColor(), config.shelfGradientMidY());
    add(config.shelfGradientBottomColor(), 1);
    if (const CGGradientRef gradient = CGGradientCreateWithColors(CGColorSpaceCreateDeviceRGB(), colors, locations))
      CGContextDrawLinearGradient(UIGraphicsGetCurrentContext(), gradient, CGPointMake(w / 2, 0),
                                  CGPointMake(w / 2, hs), 0);
    const UIImagePtr shelf = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (!shelf) return;
    for (unsigned i = 0; i < n; ++i)
      m_shelves[i] = shelf->CGImage();
    writeImage(shelf->CGImage(), _fileNameAtIndex(0, isPad, isPortrait, scale, kUTTypeJPEG, isAlternate, true));
    _reorderShelves(m_shelves, n);
    return;
  }

  const CGFloat t = 100 * scale + v + hs * n;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, t), true, scale);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (const UIImagePtr background = config.shelfBackgroundImage()) {
    CGContextSetFillColorWithColor(c, UIColor::colorWithPatternImage(background)->CGColor());
    CGContextFillRect(c, CGRectMake(0, 0, w, t));
  }
  QVTopShelf_Band(QV::stretchableMirroredImage(config.topShelfShadingImage()), CGSizeMake(w, v), scale)
      .drawAt(CGPointZero);
  if (const UIImagePtr logo = config.zelvarLogoImage())
    logo->drawAtPoint(CGPointMake(w / 2 - logo->size().width / 2, v / 2 - logoLift(isPad)));
  const UIImagePtr board = isPortrait    ? config.shelfImage()
                           : isAlternate ? config.alternateLandscapeShelfImage()
                                         : config.landscapeShelfImage();
  // Every shelf has the same shading and board.
  const QVTopShelf_Stamp shelfShading(QV::stretchableMirroredImage(config.shelfShadingImage()), CGSizeMake(w, hs), scale);
  const QVTopShelf_Stamp shelfBoard(board, board ? CGSizeMake(w, board->size().height) : CGSizeZero, scale);
  for (CGFloat y = v; y < t; y += hs) {
    shelfShading.drawAt(CGPointMake(0, y));
    shelfBoard.drawAt(CGPointMake(0, y - kShelfOverlap));
  }
  const UIImagePtr canvasImage = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  CGImageRef canvas = canvasImage ? canvasImage->CGImage() : nullptr;
  if (!canvas) {
    QVLog("could not create image");
    return;
  }

  // The files in this order: the top, then the shelves.
  std::vector<std::pair<CGImageRef, QString>> files;
  const CGImageRef top = CGImageCreateWithImageInRect(canvas, CGRectMake(0, 0, w * scale, (m + v) * scale));
  files.emplace_back(top,
                     _fileNameWithBaseName(kTopShelfBaseName, isPad, isPortrait, scale, kUTTypeJPEG, isAlternate, false));
  m_image = _copyFromCGImage(top, scale);

  for (unsigned i = 0; i < n; ++i) {
    const CGRect slice = CGRectMake(0, (m + v + i * hs) * scale, w * scale, hs * scale);
    if (CGRectGetMaxY(slice) > t * scale) break;
    m_shelves[i] = CGImageCreateWithImageInRect(canvas, slice);
    if (!m_shelves[i]) {
      QVLog("could not create image");
      continue;
    }
    files.emplace_back(m_shelves[i],
                       _fileNameAtIndex(long(i), isPad, isPortrait, scale, kUTTypeJPEG, isAlternate, false));
  }
  if (m_useSynchronousWrites)
    writeSideBySide(files);
  else
    for (const auto &[image, fileName] : files)
      writeImage(image, fileName);
  _reorderShelves(m_shelves, n);
}

void QVTopShelf::writeSideBySide(const std::vector<std::pair<CGImageRef, QString>> &files) const {
  // Encoded on threads of their own, joined here: a caller on a dispatch or operation worker
  // never waits on the pool it runs in.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++)
      writeImage(files[i].first, files[i].second);
  };
  const std::size_t helpers =
      std::min<std::size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency())) - (files.empty() ? 0 : 1);
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error &) {
      break; // fewer helpers: what is left is written here
    }
  }
  work();
  for (std::thread &thread : threads)
    thread.join();
}

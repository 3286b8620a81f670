#include "QVBookshelfImageGenerator.h"

#include "Bookshelf/_QVBookshelfImageGeneratorWriteOperation.h"
#include "CoreGraphics/CGImageDestination.h"
#include "CoreGraphics/CGImageProperties.h"
#include "Device/QVDevice.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {
std::mutex QVBookshelfImageGenerator_makerMutex;
QVBookshelfImageGenerator::Maker &QVBookshelfImageGenerator_maker() {
  static QVBookshelfImageGenerator::Maker maker;
  return maker;
}
} // namespace

QVBookshelfImageGeneratorPtr QVBookshelfImageGenerator::make() {
  Maker maker;
  {
    std::lock_guard lock(QVBookshelfImageGenerator_makerMutex);
    maker = QVBookshelfImageGenerator_maker();
  }
  return maker ? maker() : std::make_shared<QVBookshelfImageGenerator>();
}

void QVBookshelfImageGenerator::setMaker(Maker maker) {
  std::lock_guard lock(QVBookshelfImageGenerator_makerMutex);
  QVBookshelfImageGenerator_maker() = std::move(maker);
}

QVBookshelfImageGenerator::QVBookshelfImageGenerator()
    : m_outputDirectory(QDir::cleanPath(
          NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0))) {
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [this](const NSNotification &) { memoryWarning(); }, UIApplicationDidReceiveMemoryWarningNotification);
}

QVBookshelfImageGenerator::~QVBookshelfImageGenerator() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_outputDirectory.clear();
  for (auto &renderer : m_renderers)
    if (renderer) renderer->releaseImages();
  m_configuration.reset();
  for (auto &renderer : m_renderers)
    renderer.reset();
}

void QVBookshelfImageGenerator::createWithSize(CGSize size, bool isPad, bool isPortrait, CGFloat scale,
                                               bool alternate) {
  const Slot slot = isPortrait ? (alternate ? AlternatePortraitSlot : PortraitSlot)
                               : (alternate ? AlternateLandscapeSlot : LandscapeSlot);
  if (m_renderers[slot]) return;
  m_renderers[slot] = std::make_shared<QVTopShelf>(size, scale, m_shelfHeight, unsigned(std::max(0, m_numberOfShelves)),
                                                   isPad, isPortrait, alternate, m_useSynchronousWrites,
                                                   m_outputDirectory, m_configuration);
  if (m_useSynchronousWrites) (void)m_renderers[slot]->image();
}

QVTopShelfPtr QVBookshelfImageGenerator::rendererOrFallback(Slot slot, Slot fallback) const {
  return m_renderers[slot] ? m_renderers[slot] : m_renderers[fallback];
}

std::vector<UIImagePtr> QVBookshelfImageGenerator::portraitImageArray() {
  return m_renderers[PortraitSlot] ? m_renderers[PortraitSlot]->imageArray() : std::vector<UIImagePtr>{};
}
std::vector<UIImagePtr> QVBookshelfImageGenerator::landscapeImageArray() {
  return m_renderers[LandscapeSlot] ? m_renderers[LandscapeSlot]->imageArray() : std::vector<UIImagePtr>{};
}
std::vector<UIImagePtr> QVBookshelfImageGenerator::alternatePortraitImageArray() {
  const auto renderer = rendererOrFallback(AlternatePortraitSlot, PortraitSlot);
  return renderer ? renderer->imageArray() : std::vector<UIImagePtr>{};
}
std::vector<UIImagePtr> QVBookshelfImageGenerator::alternateLandscapeImageArray() {
  const auto renderer = rendererOrFallback(AlternateLandscapeSlot, LandscapeSlot);
  return renderer ? renderer->imageArray() : std::vector<UIImagePtr>{};
}
UIImagePtr QVBookshelfImageGenerator::portraitTopShelfImage() {
  return m_renderers[PortraitSlot] ? m_renderers[PortraitSlot]->image() : nullptr;
}
UIImagePtr QVBookshelfImageGenerator::landscapeTopShelfImage() {
  return m_renderers[LandscapeSlot] ? m_renderers[LandscapeSlot]->image() : nullptr;
}
UIImagePtr QVBookshelfImageGenerator::alternatePortraitTopShelfImage() {
  const auto renderer = rendererOrFallback(AlternatePortraitSlot, PortraitSlot);
  return renderer ? renderer->image() : nullptr;
}
UIImagePtr QVBookshelfImageGenerator::alternateLandscapeTopShelfImage() {
  const auto renderer = rendererOrFallback(AlternateLandscapeSlot, LandscapeSlot);
  return renderer ? renderer->image() : nullptr;
}

void QVBookshelfImageGenerator::memoryWarning() {
  // A pending write still holds its picture; the files are complete only once the queue is empty.
  if (QVTopShelf::writeQueue()->operationCount() > 0) return;
  for (auto &renderer : m_renderers)
    if (renderer) renderer->releaseImages();
}

namespace {
// Writes a temporary file beside `path` and renames it over `path`; 0, or the error. Not flushed
// to the disk first: a killed writer leaves only the temporary file, and what a crash of the whole
// system may leave under the name (an empty or cut picture) fails the reader's checks and is
// drawn again. The art is a cache of what the configuration draws, and a flush per file costs
// many times the rest of its write.
int QVBookshelfImageGenerator_replaceFile(const QByteArray &data, const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  if (native.isEmpty()) return ENOENT;
  QByteArray temp = native + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  struct stat st {};
  const mode_t mode = ::stat(native.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  int err = ::fchmod(fd, mode) == 0 && platform::writeAll(fd, data.constData(), data.size()) ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.constData(), native.constData()) != 0) err = errno;
  if (err != 0) ::unlink(temp.constData());
  return err;
}
} // namespace

bool QVBookshelfImageGenerator::writeCgImageRef(const CGImageRef &image, const QString &path, const QString &type) {
  if (!image) return false;
  bool isDirectory = false;
  if (NSFileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) && isDirectory) {
    QVLog("Could not write the shelf picture %@: a directory is in the way", path);
    return false;
  }
  QByteArray data;
  const CGImageDestinationRef destination = CGImageDestinationCreateWithData(&data, type, 1, {});
  if (!destination) return false;
  CGImageDestinationAddImage(destination, image, {{kCGImageDestinationLossyCompressionQuality, 0.8}});
  if (!CGImageDestinationFinalize(destination)) {
    QVLog("Could not encode the shelf picture %@", path);
    return false;
  }
  // A temporary file moved over the old one: a reader, or a later launch after a kill, never sees
  // half a picture.
  const int err = QVBookshelfImageGenerator_replaceFile(data, path);
  if (err != 0) {
    QVLog("Could not write the shelf picture %@: %@", path, QString::fromLocal8Bit(std::strerror(err)));
    return false;
  }
  return true;
}

void _QVBookshelfImageGeneratorWriteOperation::main() {
  if (!m_image) return;
  (void)QVBookshelfImageGenerator::writeCgImageRef(m_image, m_path, m_type);
  m_image.reset();
}

void QVBookshelfImageGeneratorUpgradeTask::startTask() {
  const CGRect bounds = UIScreen::mainScreen()->bounds();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const bool pad = QVDeviceIsPadIdiom();
  m_imageProducer = std::make_shared<QVBookshelfImageGenerator>();
  m_imageProducer->setUseSynchronousWrites(true);
  m_imageProducer->setNumberOfShelves(pad ? 8 : 6);
  m_imageProducer->setShelfHeight(pad ? 192 : 139);
  m_imageProducer->createWithSize(bounds.size, pad, true, scale);
  m_imageProducer->createWithSize({bounds.size.height, bounds.size.width}, pad, false, scale);
  m_imageProducer.reset();
}

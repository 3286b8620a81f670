/*
 * Finds a picture's decoded pixels under a hash of its source path and maps them if the stored
 * header still matches the source file. Otherwise it decodes the source, returns that image and
 * queues a background write of the copy. Reader and writer share the raw Header layout, so they
 * must change together. A failure in the cache costs only a normal decode.
 */
#include "Cache/QVDecodedImageFile.h"

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "Logging/QVLogger.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

#include <sys/mman.h>

namespace {

constexpr quint32 kMagic = 0x51564449; // "QVDI"
// Raise it when the layout changes: sourceMatches then rejects older copies, and the next decode
// replaces them under the same name.
constexpr quint32 kVersion = 1;

// The file: this header, then the rows as the image held them.
struct Header {
  quint32 magic = kMagic;
  quint32 version = kVersion;
  qint64 sourceSize = 0;
  qint64 sourceModified = 0; // ms since the epoch
  qint32 width = 0, height = 0;
  qint64 bytesPerLine = 0;
  qint32 format = 0;
  qint32 orientation = 0;
  double scale = 1;
  // Brings the fields before the path to 64 bytes; without it the header would be 312 bytes, not
  // 320, and fail the assertion below.
  qint64 reserved = 0;
  char source[256] = {}; // the path hashed into the name, to tell apart a clash
};
static_assert(sizeof(Header) % 16 == 0, "rows start aligned");

QString cachePathFor(const QString &source) {
  const QByteArray key = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QV::decodedImageFolder() + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".pixels");
}

bool sourceMatches(const Header &h, const QFileInfo &source, const QByteArray &path) {
  // The path must be shorter than the field, so a stored one always ends in a zero byte.
  return h.magic == kMagic && h.version == kVersion && h.sourceSize == source.size() &&
         h.sourceModified == source.lastModified().toMSecsSinceEpoch() && path.size() < qsizetype(sizeof h.source) &&
         std::strncmp(h.source, path.constData(), sizeof h.source) == 0;
}

struct Mapping {
  void *address;
  size_t length;
};

UIImagePtr mapped(const QString &cachePath, const QFileInfo &source, const QByteArray &sourcePath) {
  QFile file(cachePath);
  if (!file.open(QIODevice::ReadOnly) || file.size() < qint64(sizeof(Header))) return nullptr;
  const size_t length = size_t(file.size());
  // The mapping outlives the file handle closed on return, and a later rename over this name
  // leaves its pages intact.
  void *address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.handle(), 0);
  if (address == MAP_FAILED) return nullptr;
  Header h;
  std::memcpy(&h, address, sizeof h);
  // The size must match exactly, or reading rows past a short file's end would crash: 50 rows of
  // 400 bytes need 20000 bytes after the header, a file of 20320.
  const bool sane = sourceMatches(h, source, sourcePath) && h.width > 0 && h.height > 0 && h.format > 0 &&
                    h.format < QImage::NImageFormats && h.scale > 0 &&
                    h.bytesPerLine >= qint64(h.width) && h.bytesPerLine * h.height == qint64(length - sizeof h);
  if (!sane) {
    munmap(address, length);
    return nullptr;
  }
  // On the heap because the cleanup below runs when the last image sharing these pixels goes, long
  // after this function returns.
  auto *mapping = new Mapping{address, length};
  // Read-only pixels: a write to the image copies them first (QImage's own rule for such data).
  QImage pixels(static_cast<const uchar *>(address) + sizeof h, h.width, h.height, qsizetype(h.bytesPerLine),
                QImage::Format(h.format),
                [](void *info) {
                  const auto *m = static_cast<Mapping *>(info);
                  munmap(m->address, m->length);
                  delete m;
                },
                mapping);
  if (pixels.isNull()) { // no image took the mapping
    munmap(address, length);
    delete mapping;
    return nullptr;
  }
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(std::move(pixels)), h.scale,
                                   UIImageOrientation(h.orientation));
}

// Written whole under another name, then renamed: a reader never sees half a file.
void write(const QString &cachePath, const QImage &pixels, const Header &header) {
  if (!QDir().mkpath(QFileInfo(cachePath).absolutePath())) return;
  QSaveFile file(cachePath);
  if (!file.open(QIODevice::WriteOnly)) return;
  bool ok = file.write(reinterpret_cast<const char *>(&header), sizeof header) == qint64(sizeof header);
  // Writes full rows, padding included, so that the length equals bytesPerLine times height as
  // mapped() demands.
  for (int y = 0; ok && y < pixels.height(); ++y)
    ok = file.write(reinterpret_cast<const char *>(pixels.constScanLine(y)), header.bytesPerLine) == header.bytesPerLine;
  // Without a commit the temporary file is discarded and any earlier copy stays in place.
  if (!ok || !file.commit())
    QVLog(QStringLiteral("The decoded copy of %@ was not kept"), QFileInfo(cachePath).fileName());
}

} // namespace

namespace QV {

QString decodedImageFolder() {
  return NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0) +
         QStringLiteral("/DecodedImages");
}

UIImagePtr decodedImageWithContentsOfFile(const QString &path) {
  if (path.isEmpty()) return nullptr;
  const QFileInfo source(path);
  const QByteArray sourcePath = source.absoluteFilePath().toUtf8();
  // Hashes the absolute path, the same one the header stores, so a relative spelling finds the
  // same copy.
  const QString cachePath = cachePathFor(source.absoluteFilePath());
  if (UIImagePtr image = mapped(cachePath, source, sourcePath)) return image;

  UIImagePtr image = UIImage::imageWithContentsOfFile(path);
  const CGImageRef cg = image ? image->CGImage() : nullptr;
  // A path of 256 bytes or more is decoded on every call and never cached; this test also keeps
  // the memcpy below within the field.
  if (!cg || sourcePath.size() >= qsizetype(sizeof(Header::source))) return image;
  const QImage pixels = cg->qImage();
  Header header;
  header.sourceSize = source.size();
  header.sourceModified = source.lastModified().toMSecsSinceEpoch();
  header.width = pixels.width();
  header.height = pixels.height();
  header.bytesPerLine = pixels.bytesPerLine();
  header.format = int(pixels.format());
  header.orientation = int(image->imageOrientation());
  header.scale = image->scale();
  std::memcpy(header.source, sourcePath.constData(), size_t(sourcePath.size()));
  // Off the launch's path; the pixels are shared read-only.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0),
                 [cachePath, pixels, header] { write(cachePath, pixels, header); });
  return image;
}

} // namespace QV

#include "Sync/EDMaterialManager.h"

#include "FixturePaths.h"

#include "Cache/QVPersistentCacheManager.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreGraphics/CGPDFDocument.h"
#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSDataCompression.h"
#include "Foundation/NSNotificationCenter.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIGraphics.h"
#include "Views/UIImage+QVAdditions.h"

#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using namespace lumora::test;

// A PDF whose pages are filled with these colours, each page `width` x `height` points.
void writePDF(const QString &path, const std::vector<QColor> &pages, qreal width = 300, qreal height = 400) {
  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) writer.newPage();
    painter.fillRect(QRectF(0, 0, width, height), pages[i]);
  }
}

QByteArray rc4(const QByteArray &key, const QByteArray &data) {
  unsigned char box[256];
  for (int i = 0; i < 256; ++i)
    box[i] = (unsigned char)i;
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + box[i] + (unsigned char)key[i % key.size()]) & 0xFF;
    std::swap(box[i], box[j]);
  }
  QByteArray out(data.size(), 0);
  for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + box[i]) & 0xFF;
    std::swap(box[i], box[j]);
    out[n] = char(data[n] ^ box[(box[i] + box[j]) & 0xFF]);
  }
  return out;
}

// A one-page PDF that opens only with the user password "secret" (40-bit standard security).
void writeLockedPDF(const QString &path) {
  const QByteArray pad = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
  const auto padded = [&](const QByteArray &password) { return (password + pad).left(32); };
  const auto md5 = [](const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); };
  const QByteArray id = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
  const QByteArray owner = rc4(md5(padded("owner")).left(5), padded("secret"));
  const QByteArray permissions("\xFC\xFF\xFF\xFF", 4); // -4
  const QByteArray key = md5(padded("secret") + owner + permissions + id).left(5);
  const QByteArray user = rc4(key, pad);
  QByteArray pdf("%PDF-1.4\n");
  QList<qsizetype> offsets;
  const QList<QByteArray> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
      "<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex() + "> /P -4 >>",
  };
  for (qsizetype i = 0; i < objects.size(); ++i) {
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (qsizetype offset : offsets)
    pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<" + id.toHex() + "> <" + id.toHex() +
         ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
}

QByteArray pngOf(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return UIImagePNGRepresentation(UIImage::imageWithCGImage(std::make_shared<CGImage>(image)));
}

// A zip file of these members, each stored or deflated.
struct ZipMember {
  QString name;
  QByteArray data;
  bool deflate = true;
};
void writeZip(const QString &path, const std::vector<ZipMember> &members) {
  QByteArray out, directory;
  auto u16 = [](QByteArray &to, quint16 v) { to.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&](QByteArray &to, quint32 v) {
    u16(to, quint16(v & 0xFFFF));
    u16(to, quint16(v >> 16));
  };
  for (const auto &m : members) {
    const QByteArray packed = m.deflate ? *NSDataCompression::deflateRaw(m.data) : m.data;
    const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()), uInt(m.data.size())));
    const QByteArray name = m.name.toUtf8();
    const quint32 offset = quint32(out.size());
    u32(out, 0x04034b50);
    u16(out, 20), u16(out, 0), u16(out, m.deflate ? 8 : 0), u16(out, 0), u16(out, 0);
    u32(out, crc), u32(out, quint32(packed.size())), u32(out, quint32(m.data.size()));
    u16(out, quint16(name.size())), u16(out, 0);
    out += name + packed;
    u32(directory, 0x02014b50);
    u16(directory, 20), u16(directory, 20), u16(directory, 0), u16(directory, m.deflate ? 8 : 0);
    u16(directory, 0), u16(directory, 0);
    u32(directory, crc), u32(directory, quint32(packed.size())), u32(directory, quint32(m.data.size()));
    u16(directory, quint16(name.size())), u16(directory, 0), u16(directory, 0), u16(directory, 0), u16(directory, 0);
    u32(directory, 0), u32(directory, offset);
    directory += name;
  }
  const quint32 directoryOffset = quint32(out.size());
  out += directory;
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0), u16(out, quint16(members.size())), u16(out, quint16(members.size()));
  u32(out, quint32(directory.size())), u32(out, directoryOffset), u16(out, 0);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(out);
}

// The colour at the middle of the picture as shown.
QColor middleColour(const UIImagePtr &image) {
  const QImage pixels = image->uprightImage();
  return pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
}
bool isNear(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

// A field of /proc/self/status in KiB.
long statusKiB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

struct Posted {
  QString key;
  UIImagePtr image;
};

class EDMaterialDisplayImagesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet")); // 80-point thumbnails at scale 2
    QV::testing::resetDeviceAnswers();
    ASSERT_TRUE(QDir().mkpath(QV::applicationDocumentsDirectory()));
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    main = EDCourseLibrary::sharedInstance()->libraryMoc();
    manager = std::make_shared<EDMaterialManager>();
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [this](const NSNotification &n) {
          posted.push_back({n.object().valueObject().toString(), n.userInfo().value("image").value<UIImagePtr>()});
        },
        kEDMaterialManagerMaterialDisplayChangedNotification);
    course = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(QStringLiteral("C1"));
    server.on("GET", QStringLiteral("/thumb.png"),
              HTTPScriptedResponse::text(200, pngOf(200, 100, Qt::green), "image/png"));
    server.on("GET", QStringLiteral("/text"), HTTPScriptedResponse::text(200, "no picture", "text/plain"));
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    settle();
    manager.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }

  template <class T> std::shared_ptr<T> material(const QString &uti, const QString &file = QString()) {
    auto m = NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, main);
    m->setMaterialID(QStringLiteral("M%1").arg(++materials));
    m->setTitle(QStringLiteral("Cells"));
    m->setAttribution(QStringLiteral("A. Teacher"));
    m->setCourse(course);
    if (!uti.isNull()) m->setUti(uti);
    if (!file.isNull()) m->setAssetLocalURL(NSURL::fileURLWithPath(file).absoluteString());
    NSErrorPtr error;
    EXPECT_TRUE(main->save(&error));
    return m;
  }
  // Local copies live in Documents.
  static QString path(const QString &name) { return QDir(QV::applicationDocumentsDirectory()).filePath(name); }
  QString key(const std::shared_ptr<EDMaterial> &m) const {
    return EDMaterialManager::imageKeyForMaterialObjectID(m->objectID());
  }
  // Until no refresh or fetch is under way (and what they posted has been delivered).
  void settle() {
    if (manager) {
      ASSERT_TRUE(runUntil([&] { return manager->outstandingImageFetchRequests().isEmpty(); }, 0));
    }
    processEvents();
  }
  void fetch(const std::shared_ptr<EDMaterial> &m) {
    manager->fetchAndNotifyImageForMaterialObjectID(m->objectID(), manager->imageCache());
    settle();
  }
  // The background write of the key is in the cache's file, so none lands later.
  void waitForRow(const QString &k) {
    const QString file = manager->imageCache()->persistentCachePath();
    auto &files = QVPersistentCacheManager::sharedInstance();
    ASSERT_TRUE(runUntil(
        [&] {
          const bool there = files.cacheForPath(file, 0)->hasItemForKey(k);
          files.purgeFromCache(file);
          return there;
        },
        0));
  }

  NSManagedObjectContextPtr main;
  std::shared_ptr<EDEnhancedCourse> course;
  std::shared_ptr<EDMaterialManager> manager;
  std::vector<Posted> posted;
  LoopbackHTTPServer server;
  int materials = 0;
};

TEST_F(EDMaterialDisplayImagesTest, TheCacheIsNamedByModelAndScaleAndSizedByMemory) {
  EXPECT_EQ(EDMaterialManager::materialsImageCacheIdentifier(), "materials-iPad-2.000000");
  EXPECT_EQ(manager->imageCache()->persistentCachePath(),
            QDir(QV::applicationDocumentsDirectory()).filePath("ic-materials-iPad-2.000000.cache"));
  const struct {
    unsigned long long physical;
    uint32_t budget;
  } budgets[] = {{256ull << 20, 1u << 20}, {(256ull << 20) + 1, 8u << 20}, {128ull << 20, 1u << 20}};
  for (const auto &b : budgets)
    EXPECT_EQ(EDMaterialManager::materialsImageCacheMemorySize(b.physical), b.budget) << b.physical;

  // A memory warning empties the memory level only.
  auto m = material<EDMaterialImage>(QString());
  auto image = UIImage::imageWithData(pngOf(10, 10, Qt::red));
  manager->imageCache()->setImage(image, key(m), "image/jpeg", false);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_FALSE(manager->imageCache()->hasImageForKey(key(m)));
}

TEST_F(EDMaterialDisplayImagesTest, APDFShowsItsFirstPageAndKeepsItsPageCount) {
  writePDF(path("cells.pdf"), {Qt::red, Qt::blue, Qt::blue});
  auto m = material<EDMaterialDocument>("com.adobe.pdf", path("cells.pdf"));
  fetch(m);

  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].key, key(m));
  ASSERT_TRUE(posted[0].image);
  EXPECT_EQ(posted[0].image->size(), CGSizeMake(60, 80)); // 300 x 400 fitted into 80 points
  EXPECT_EQ(posted[0].image->scale(), 2);
  EXPECT_TRUE(isNear(middleColour(posted[0].image), Qt::red));
  EXPECT_EQ(manager->imageCache()->imageForKey(key(m)), posted[0].image);
  waitForRow(key(m));
  main->refreshObject(m, false);
  EXPECT_EQ(m->numPages(), 3);
}

TEST_F(EDMaterialDisplayImagesTest, AHugePageIsDrawnAtTheThumbnailsSizeInBoundedMemory) {
  // At one pixel per point this page would need 1.6 GB.
  writePDF(path("poster.pdf"), {Qt::red}, 20000, 20000);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = statusKiB("VmRSS:");
  const auto cover = EDMaterialManager::_pdfCoverImageForURL(NSURL::fileURLWithPath(path("poster.pdf")));
  const long peakGrowth = statusKiB("VmHWM:") - before;
  ASSERT_TRUE(cover);
  EXPECT_EQ(CGImageGetWidth(cover->CGImage()), 160u);
  EXPECT_EQ(CGImageGetHeight(cover->CGImage()), 160u);
  EXPECT_TRUE(isNear(middleColour(cover), Qt::red));
  EXPECT_LT(peakGrowth, 100 * 1024) << "KiB";

  auto m = material<EDMaterialDocument>("com.adobe.pdf", path("poster.pdf"));
  const auto shown = EDMaterialManager::_fetchImageForMaterialObjectID(m->objectID(), nullptr);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size(), CGSizeMake(80, 80));
}

TEST_F(EDMaterialDisplayImagesTest, APDFWhosePageCannotBeDrawnHasNoPictureAndTriesNothingElse) {
  QFile damaged(path("broken.pdf"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("%PDF-1.4\nthis is not a document");
  damaged.close();
  writeLockedPDF(path("locked.pdf"));
  const auto locked = CGPDFDocumentCreateWithURL(NSURL::fileURLWithPath(path("locked.pdf")));
  ASSERT_TRUE(locked);
  EXPECT_FALSE(CGPDFDocumentIsUnlocked(locked));
  EXPECT_FALSE(CGPDFDocumentUnlockWithPassword(locked, QString()));
  EXPECT_TRUE(CGPDFDocumentUnlockWithPassword(locked, QStringLiteral("secret"))) << "a sound fixture";
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(locked), 1u);

  for (const char *file : {"broken.pdf", "locked.pdf"}) {
    SCOPED_TRACE(file);
    auto m = material<EDMaterialDocument>("com.adobe.pdf", path(QString::fromLatin1(file)));
    m->setThumbnailURL(server.urlString("/thumb.png"));
    m->setNumPages(7);
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));

    fetch(m);
    manager->refreshThumbnailForMaterialObjectID(m->objectID());
    settle();
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(manager->imageCache()->hasImageForKey(key(m)));
    EXPECT_TRUE(server.requests().empty()) << "the thumbnail URL is not tried for a PDF";
    main->refreshObject(m, false);
    EXPECT_EQ(m->numPages(), 0) << "the page count follows the file";
    EXPECT_TRUE(m->valueForKey("thumbnail").toByteArray().isNull());
  }
  // Nor is a book's placeholder.
  auto book = material<EDMaterialBook>("com.adobe.pdf", path("locked.pdf"));
  fetch(book);
  EXPECT_TRUE(posted.empty());
}

// A page tree whose pages hold each other would hang the PDF engine for good. The helper refuses
// it before the engine reads it; the document is remembered by its content and never tried again,
// also under another name; the material shows the kind's picture.
TEST_F(EDMaterialDisplayImagesTest, ADocumentThatHangsThePDFEngineIsStoppedAndRefusedFromThenOn) {
  const CGPDFDocument::Limits before = CGPDFDocument::helperLimits();
  CGPDFDocument::setHelperLimits({300, before.bytes});
  const QString fixture = lumora::test::fixturesDirectory() + QStringLiteral("/pdf/cyclic-page-tree.pdf");
  ASSERT_TRUE(QFile::copy(fixture, path("cyclic.pdf")));
  QFile file(fixture);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
  EXPECT_FALSE(platform::isRefusedPDFDigest(digest));

  auto m = material<EDMaterialDocument>("com.adobe.pdf", path("cyclic.pdf"));
  m->setNumPages(7);
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));
  bool temporary = false;
  const auto shown = EDMaterialManager::_fetchImageForMaterialObjectID(m->objectID(), &temporary);
  EXPECT_EQ(bool(shown), bool(m->defaultThumbnail()));
  if (shown) {
    EXPECT_TRUE(temporary) << "the kind's picture never replaces a real one";
  }
  EXPECT_TRUE(platform::isRefusedPDFDigest(digest));
  main->refreshObject(m, false);
  EXPECT_EQ(m->numPages(), 0);
  CGPDFDocument::setHelperLimits(before);

  // Not tried again: a helper that cannot start would make the document merely unreadable.
  ASSERT_TRUE(QFile::copy(fixture, path("renamed.pdf")));
  CGPDFDocument::setHelperPath(path("no-such-helper"));
  bool refused = false;
  EXPECT_FALSE(CGPDFDocumentCreateWithURL(NSURL::fileURLWithPath(path("renamed.pdf")), &refused));
  EXPECT_TRUE(refused);
  CGPDFDocument::setHelperPath(QString());
  // Sound documents still open.
  writePDF(path("sound.pdf"), {Qt::red});
  EXPECT_TRUE(CGPDFDocumentCreateWithURL(NSURL::fileURLWithPath(path("sound.pdf")), &refused));
  EXPECT_FALSE(refused);
}

TEST_F(EDMaterialDisplayImagesTest, ABookShowsTheArtworkOfItsPackage) {
  const QByteArray artwork = pngOf(120, 160, Qt::blue);
  writeZip(path("deflated.epub"), {{"mimetype", "application/epub+zip", false}, {"CorvaneArtwork", artwork, true}});
  writeZip(path("stored.epub"), {{"CorvaneArtwork", artwork, false}});
  ASSERT_TRUE(QDir().mkpath(path("unpacked.epub")));
  QFile file(path("unpacked.epub/CorvaneArtwork"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(artwork);
  file.close();

  for (const char *package : {"deflated.epub", "stored.epub", "unpacked.epub"}) {
    SCOPED_TRACE(package);
    posted.clear();
    auto m = material<EDMaterialBook>("public.epub", path(QString::fromLatin1(package)));
    fetch(m);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(posted[0].image);
    EXPECT_EQ(posted[0].image->size(), CGSizeMake(60, 80));
    EXPECT_TRUE(isNear(middleColour(posted[0].image), Qt::blue));
    waitForRow(key(m));
  }
}

TEST_F(EDMaterialDisplayImagesTest, ABookWithoutArtworkFallsBackToItsURLThenToAPlaceholder) {
  const QByteArray artwork = pngOf(120, 160, Qt::blue);
  // A member under another name, and one whose bytes do not match their checksum.
  writeZip(path("other.epub"), {{"cover.png", artwork, true}});
  writeZip(path("corrupt.epub"), {{"CorvaneArtwork", artwork, false}});
  QFile corrupt(path("corrupt.epub"));
  ASSERT_TRUE(corrupt.open(QIODevice::ReadWrite));
  corrupt.seek(30 + 14 + 100);
  corrupt.write("XXXX");
  corrupt.close();

  auto withURL = material<EDMaterialBook>("public.epub", path("other.epub"));
  withURL->setThumbnailURL(server.urlString("/thumb.png"));
  auto without = material<EDMaterialBook>("public.epub", path("corrupt.epub"));
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));

  fetch(withURL);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(isNear(middleColour(posted[0].image), Qt::green));
  EXPECT_EQ(posted[0].image->size(), CGSizeMake(80, 40));
  waitForRow(key(withURL));

  fetch(without);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].key, key(without));
  ASSERT_TRUE(posted[1].image);
  EXPECT_EQ(posted[1].image->size(), CGSizeMake(45.5, 68)) << "the generated cover, 2:3";
  waitForRow(key(without));
}

// The artwork of an unpacked book is read only from a regular file: a FIFO would block the worker
// and a link to a device would flood it. Either is no artwork, and the URL's picture stands in.
TEST_F(EDMaterialDisplayImagesTest, ABooksArtworkIsReadOnlyFromARegularFile) {
  ASSERT_TRUE(QDir().mkpath(path("fifo.epub")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.epub/CorvaneArtwork")).constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkpath(path("zero.epub")));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.epub/CorvaneArtwork")));
  for (const char *package : {"fifo.epub", "zero.epub"}) {
    SCOPED_TRACE(package);
    auto m = material<EDMaterialBook>("public.epub", path(QString::fromLatin1(package)));
    m->setThumbnailURL(server.urlString("/thumb.png"));
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
    const auto shown = EDMaterialManager::_fetchImageForMaterialObjectID(m->objectID(), nullptr);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(isNear(middleColour(shown), Qt::green));
  }
}

TEST_F(EDMaterialDisplayImagesTest, AThumbnailURLIsLoadedOnlyFromTheWeb) {
  const struct {
    const char *what;
    QString url;
    bool shown;
  } cases[] = {
      {"a picture", server.urlString("/thumb.png"), true},
      {"not found", server.urlString("/missing.png"), false},
      {"not a picture", server.urlString("/text"), false},
      {"a local file", NSURL::fileURLWithPath(path("local.png")).absoluteString(), false},
  };
  QFile local(path("local.png"));
  ASSERT_TRUE(local.open(QIODevice::WriteOnly));
  local.write(pngOf(10, 10, Qt::red));
  local.close();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    posted.clear();
    auto m = material<EDMaterialImage>(QString());
    m->setThumbnailURL(c.url);
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
    fetch(m);
    ASSERT_EQ(posted.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(manager->imageCache()->hasImageForKey(key(m)), c.shown);
    if (c.shown) waitForRow(key(m));
  }
}

TEST_F(EDMaterialDisplayImagesTest, APlaceholderReplacesACachedPictureInMemoryOnly) {
  auto m = material<EDMaterialBook>("public.epub");
  const auto real = UIImage::imageWithData(pngOf(40, 40, Qt::red), 2);
  manager->imageCache()->setImage(real, key(m), "image/jpeg", true);
  waitForRow(key(m));

  fetch(m);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(manager->imageCache()->imageForKey(key(m)), posted[0].image);
  manager->imageCache()->flushMemoryCache();
  const auto kept = manager->imageCache()->imageForKey(key(m));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), CGSizeMake(20, 20)) << "the file keeps the real picture";
}

TEST_F(EDMaterialDisplayImagesTest, ARealPictureReplacesTheStoredOne) {
  // An older placeholder in the file gives way to the page.
  writePDF(path("cells.pdf"), {Qt::red});
  auto m = material<EDMaterialDocument>("com.adobe.pdf", path("cells.pdf"));
  manager->imageCache()->setImage(UIImage::imageWithData(pngOf(40, 40, Qt::blue)), key(m), "image/jpeg", true);
  waitForRow(key(m));
  fetch(m);
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_TRUE(runUntil(
      [&] {
        manager->imageCache()->flushMemoryCache();
        const auto stored = manager->imageCache()->imageForKey(key(m));
        return stored && stored->size() == CGSizeMake(60, 80);
      },
      0));
}

TEST_F(EDMaterialDisplayImagesTest, OneMaterialIsMadeOnceAtATime) {
  writePDF(path("cells.pdf"), {Qt::red, Qt::blue});
  auto a = material<EDMaterialDocument>("com.adobe.pdf", path("cells.pdf"));
  auto b = material<EDMaterialDocument>("com.adobe.pdf", path("cells.pdf"));

  // Two fetches in a row: one picture, one notification.
  manager->fetchAndNotifyImageForMaterialObjectID(a->objectID(), manager->imageCache());
  manager->fetchAndNotifyImageForMaterialObjectID(a->objectID(), manager->imageCache());
  // A refresh under way drops the fetch asked after it; the page count's save holds the refresh
  // until this thread runs its events.
  manager->refreshThumbnailForMaterialObjectID(b->objectID());
  manager->fetchAndNotifyImageForMaterialObjectID(b->objectID(), manager->imageCache());
  manager->fetchAndNotifyImageForMaterialObjectID(nullptr, manager->imageCache());
  EXPECT_EQ(manager->outstandingImageFetchRequests(), QStringList({key(a), key(b)}));
  settle();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].key, key(a));
  EXPECT_FALSE(manager->imageCache()->hasImageForKey(key(b)));
  waitForRow(key(a));

  // Once done, the material can be asked again.
  manager->fetchAndNotifyImageForMaterialObjectID(b->objectID(), manager->imageCache());
  settle();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].key, key(b));
  waitForRow(key(b));
}

TEST_F(EDMaterialDisplayImagesTest, ARefreshStoresTheThumbnailAndItsSource) {
  writePDF(path("cells.pdf"), {Qt::red});
  auto pdf = material<EDMaterialDocument>("com.adobe.pdf", path("cells.pdf"));
  auto web = material<EDMaterialImage>(QString());
  web->setThumbnailURL(server.urlString("/thumb.png"));
  auto none = material<EDMaterialImage>(QString());
  none->setThumbnailURL(server.urlString("/missing.png"));
  none->setThumbnail(pngOf(4, 4, Qt::red));
  none->setThumbnailSource(QStringLiteral("earlier"));
  auto book = material<EDMaterialBook>("public.epub");
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));

  for (const auto &m : {EDMaterialPtr(pdf), EDMaterialPtr(web), EDMaterialPtr(none), EDMaterialPtr(book)})
    manager->refreshThumbnailForMaterialObjectID(m->objectID());
  settle();
  EXPECT_TRUE(posted.empty());
  for (const auto &m : {EDMaterialPtr(pdf), EDMaterialPtr(web), EDMaterialPtr(none), EDMaterialPtr(book)})
    main->refreshObject(m, false);

  const auto stored = [](const EDMaterialPtr &m) {
    return UIImage::imageWithData(m->valueForKey("thumbnail").toByteArray(), 2);
  };
  ASSERT_TRUE(stored(pdf));
  EXPECT_EQ(stored(pdf)->size(), CGSizeMake(60, 80));
  EXPECT_TRUE(isNear(middleColour(stored(pdf)), Qt::red));
  EXPECT_EQ(pdf->thumbnailSource(), "fileGen");
  EXPECT_EQ(pdf->numPages(), 1);
  ASSERT_TRUE(stored(web));
  EXPECT_EQ(stored(web)->size(), CGSizeMake(80, 40));
  EXPECT_EQ(web->thumbnailSource(), server.urlString("/thumb.png"));
  EXPECT_EQ(none->valueForKey("thumbnail").toByteArray(), pngOf(4, 4, Qt::red)) << "no source: the stored one stays";
  EXPECT_EQ(none->thumbnailSource(), "earlier");
  EXPECT_TRUE(book->valueForKey("thumbnail").toByteArray().isNull()) << "no placeholder is stored";
}

TEST_F(EDMaterialDisplayImagesTest, AFetchWithACompletionTouchesNoCache) {
  writePDF(path("cells.pdf"), {Qt::red});
  auto m = material<EDMaterialDocument>("com.adobe.pdf", path("cells.pdf"));
  auto gone = material<EDMaterialBook>("public.epub");
  const auto goneID = gone->objectID();
  main->deleteObject(gone);
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));

  std::vector<std::pair<UIImagePtr, QString>> handed;
  const auto record = [&](const UIImagePtr &image, const QString &k) { handed.emplace_back(image, k); };
  manager->imageForMaterialObjectID(m->objectID(), record,
                                    dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
  manager->imageForMaterialObjectID(goneID, record, nullptr);
  ASSERT_TRUE(runUntil([&] { return handed.size() == 2; }, 0));
  std::sort(handed.begin(), handed.end(), [](auto &x, auto &y) { return bool(x.first) > bool(y.first); });
  ASSERT_TRUE(handed[0].first);
  EXPECT_EQ(handed[0].second, key(m));
  EXPECT_FALSE(handed[1].first) << "a deleted material has no picture";
  EXPECT_EQ(handed[1].second, EDMaterialManager::imageKeyForMaterialObjectID(goneID));
  EXPECT_TRUE(posted.empty());
  EXPECT_FALSE(manager->imageCache()->hasImageForKey(key(m)));
}

} // namespace

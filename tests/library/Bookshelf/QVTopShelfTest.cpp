#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "Bookshelf/QVImageUtilities.h"
#include "Bookshelf/QVTopShelf.h"
#include "CoreGraphics/CGImageProperties.h"
#include "Device/QVDevice.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <QDir>
#include <QFile>
#include <QImage>

using namespace lumora::test;

namespace {

UIImagePtr solid(QColor color, int w, int h) {
  QImage pixels(w, h, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(color);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels));
}

// Rows whose blue channel counts the row (mod 256), so every slice of the canvas differs.
UIImagePtr rowCounter(int h) {
  QImage pixels(1, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    pixels.setPixel(0, y, qRgb(0, 0, y % 256));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels));
}

// Boards of one colour per orientation, so a slice tells which one was drawn.
QVBookshelfImageConfigurationPtr boards(QColor background = QColor(0, 0, 200)) {
  auto c = std::make_shared<QVBookshelfImageConfiguration>();
  c->setShelfBackgroundImage(solid(background, 4, 4));
  c->setShelfImage(solid(Qt::red, 4, 6));
  c->setLandscapeShelfImage(solid(Qt::green, 4, 6));
  c->setAlternateLandscapeShelfImage(solid(Qt::yellow, 4, 6));
  return c;
}

QVBookshelfImageConfigurationPtr flat(QColor top, QColor mid, QColor bottom) {
  auto c = std::make_shared<QVBookshelfImageConfiguration>();
  c->setUsesModernUI(true);
  const auto ui = [](QColor q) { return UIColor::colorWithRed(q.redF(), q.greenF(), q.blueF(), 1); };
  c->setShelfGradientTopColor(ui(top));
  c->setShelfGradientMidColor(ui(mid));
  c->setShelfGradientMidY(0.5);
  c->setShelfGradientBottomColor(ui(bottom));
  return c;
}

QRgb pixel(const CGImageRef &image, int x, int y) { return image->qImage().pixel(x, y); }

bool near(QRgb a, QColor b, int tolerance = 12) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

class QVTopShelfTest : public LumoraTest {
protected:
  QString dir() const { return dataDir() + QStringLiteral("/art"); }
  void SetUp() override {
    LumoraTest::SetUp();
    QDir().mkpath(dir());
  }
  void TearDown() override {
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  std::unique_ptr<QVTopShelf> shelf(const QVBookshelfImageConfigurationPtr &config, bool pad = false,
                                    bool portrait = true, bool alternate = false, CGFloat scale = 1, unsigned count = 3,
                                    CGFloat hs = 50, CGSize size = CGSizeMake(40, 0)) {
    return std::make_unique<QVTopShelf>(size, scale, hs, count, pad, portrait, alternate, true, dir(), config);
  }
  QString path(const QString &name) const { return QDir(dir()).filePath(name); }
  QStringList files() const { return QDir(dir()).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST(QVTopShelfNames, FollowDeviceOrientationVariantScaleAndStyle) {
  const struct {
    bool pad, portrait, alternate, modern;
    CGFloat scale;
    long index; // -1: the top shelf
    QString type;
    const char *expected;
  } cases[] = {
      {true, true, false, false, 2, -1, kUTTypeJPEG, "topShelf-v0-ipad@2x.jpg"},
      {false, false, true, false, 1, -1, kUTTypeJPEG, "topShelf-v0-iphone-landscape-alt.jpg"},
      {false, true, false, false, 3, -1, kUTTypeJPEG, "topShelf-v0-iphone.jpg"}, // only 2 has a suffix
      {true, false, false, false, 2.5, 3, kUTTypeJPEG, "shelf-v0-ipad-landscape-03@2x.jpg"},
      {false, true, false, false, 1, 12, kUTTypePNG, "shelf-v0-iphone-12.png"},
      {true, true, false, true, 2, -1, kUTTypeJPEG, "topShelf-v0-ipad-02-m@2x.jpg"},
      // Every flat shelf shares one file; at scale 1 "-m-" runs into the extension.
      {false, false, true, true, 1, 5, kUTTypeJPEG, "shelf-v0-iphone-landscape-alt-02-m-.jpg"},
      {true, true, false, true, 2, 0, kUTTypeJPEG, "shelf-v0-ipad-02-m-@2x.jpg"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.expected);
    const QString name =
        k.index < 0 ? QVTopShelf::_fileNameWithBaseName(QStringLiteral("topShelf-v0"), k.pad, k.portrait, k.scale,
                                                        k.type, k.alternate, k.modern)
                    : QVTopShelf::_fileNameAtIndex(k.index, k.pad, k.portrait, k.scale, k.type, k.alternate, k.modern);
    EXPECT_EQ(name, QString::fromLatin1(k.expected));
  }
}

TEST(QVTopShelfSlots, RotateTheLastPictureToTheFront) {
  const struct {
    unsigned count;
    std::vector<int> expected; // indices of the original pictures, slot by slot
  } cases[] = {{0, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {1, 0, 2}}, {4, {3, 0, 1, 2, 4}}, {10, {9, 0, 1, 2, 3}}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.count);
    QVTopShelf::Slots shelves;
    std::vector<CGImageRef> originals;
    for (unsigned i = 0; i < QVTopShelf::kMaximumShelves; ++i)
      originals.push_back(shelves[i] = std::make_shared<CGImage>(QImage(1, 1, QImage::Format_ARGB32)));
    QVTopShelf::_reorderShelves(shelves, k.count);
    for (size_t i = 0; i < k.expected.size(); ++i)
      EXPECT_EQ(shelves[i], originals[size_t(k.expected[i])]) << i;
  }
}

TEST_F(QVTopShelfTest, ClassicArtPerIdiomOrientationAndVariant) {
  // Board rows sit 14 points above each shelf line; in slice i the next board starts at
  // V + Hs - 14 - (M + V) = Hs - 14 - M points from its top.
  const struct {
    bool pad, portrait, alternate;
    CGFloat scale;
    QColor board;
    const char *topFile;
    CGFloat topHeight; // M + A + Hs
  } cases[] = {
      {false, true, false, 1, Qt::red, "topShelf-v0-iphone.jpg", 18 + 341 + 60},
      {false, false, false, 2, Qt::green, "topShelf-v0-iphone-landscape@2x.jpg", 18 + 341 + 60},
      {true, false, true, 2, Qt::yellow, "topShelf-v0-ipad-landscape-alt@2x.jpg", 24 + 576 + 60},
      {true, true, false, 1, Qt::red, "topShelf-v0-ipad.jpg", 24 + 576 + 60},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.topFile);
    QDir(dir()).removeRecursively();
    QDir().mkpath(dir());
    const CGFloat hs = 60, m = k.pad ? 24 : 18;
    auto s = shelf(boards(), k.pad, k.portrait, k.alternate, k.scale, 3, hs);
    const UIImagePtr top = s->image();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->scale(), k.scale);
    EXPECT_EQ(top->size().width, 40);
    EXPECT_EQ(top->size().height, k.topHeight);
    // The first board is part of the top picture, 14 points above its bottom shelf line.
    EXPECT_TRUE(near(pixel(top->CGImage(), 5, int((k.topHeight - m - 14 + 2) * k.scale)), k.board));
    EXPECT_TRUE(near(pixel(top->CGImage(), 5, int(10 * k.scale)), QColor(0, 0, 200)));

    const auto slices = s->imageArray();
    ASSERT_EQ(slices.size(), 3u);
    for (const auto &slice : slices) {
      EXPECT_EQ(CGImageGetWidth(slice->CGImage()), size_t(40 * k.scale));
      EXPECT_EQ(CGImageGetHeight(slice->CGImage()), size_t(hs * k.scale));
      EXPECT_TRUE(near(pixel(slice->CGImage(), 5, int((hs - 14 - m + 2) * k.scale)), k.board));
      EXPECT_TRUE(near(pixel(slice->CGImage(), 5, int(2 * k.scale)), QColor(0, 0, 200)));
    }
    QStringList expected{QString::fromLatin1(k.topFile)};
    for (int i = 0; i < 3; ++i)
      expected << QVTopShelf::_fileNameAtIndex(i, k.pad, k.portrait, k.scale, kUTTypeJPEG, k.alternate, false);
    expected.sort();
    EXPECT_EQ(files(), expected);
  }
}

TEST_F(QVTopShelfTest, SlotZeroHoldsTheLastShelfsSlice) {
  auto config = boards();
  config->setShelfImage(nullptr);
  config->setShelfBackgroundImage(rowCounter(1024));
  auto s = shelf(config, false, true, false, 1, 3, 50);
  ASSERT_TRUE(s->image());
  // Slice i starts at M + V + i * Hs = 409 + 50 i points.
  const int firstRows[] = {(409 + 100) % 256, 409 % 256, (409 + 50) % 256};
  for (int slot = 0; slot < 3; ++slot)
    EXPECT_EQ(qBlue(pixel(s->shelves()[slot], 0, 0)), firstRows[slot]) << slot;
}

TEST_F(QVTopShelfTest, ShelfCountDefaultsByIdiomAndIsBoundedByTheSlots) {
  const struct {
    bool pad;
    unsigned asked, drawn;
  } cases[] = {{false, 0, 6}, {true, 0, 8}, {true, 14, 10}, {false, 1, 1}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.asked);
    QDir(dir()).removeRecursively();
    QDir().mkpath(dir());
    auto s = shelf(boards(), k.pad, true, false, 1, k.asked, 20);
    ASSERT_TRUE(s->image());
    EXPECT_EQ(s->imageArray().size(), k.drawn);
    EXPECT_EQ(files().size(), qsizetype(k.drawn + 1));
  }
}

TEST_F(QVTopShelfTest, CachedFilesAreReadInsteadOfDrawn) {
  ASSERT_TRUE(shelf(boards())->image());
  // Another background shows whether the art was drawn again.
  auto again = shelf(boards(Qt::white));
  const UIImagePtr top = again->image();
  ASSERT_TRUE(top);
  EXPECT_TRUE(near(pixel(top->CGImage(), 5, 10), QColor(0, 0, 200)));
  ASSERT_EQ(again->imageArray().size(), 3u);
  EXPECT_TRUE(near(pixel(again->imageArray()[1]->CGImage(), 5, 2), QColor(0, 0, 200)));

  // Released pictures come back from the files.
  again->releaseImages();
  EXPECT_FALSE(again->shelves()[0]);
  ASSERT_EQ(again->imageArray().size(), 3u);
  EXPECT_TRUE(near(pixel(again->shelves()[2], 5, 2), QColor(0, 0, 200)));
}

TEST_F(QVTopShelfTest, DamagedOrHalfWrittenFilesAreDrawnAgain) {
  const QString slice = QVTopShelf::_fileNameAtIndex(1, false, true, 1, kUTTypeJPEG, false, false);
  const QString top =
      QVTopShelf::_fileNameWithBaseName(QStringLiteral("topShelf-v0"), false, true, 1, kUTTypeJPEG, false, false);
  const struct {
    const char *name;
    std::function<void(const QString &)> damage;
  } cases[] = {
      {"a slice cut short, as a writer killed mid-file leaves it",
       [&](const QString &) {
         QFile f(path(slice));
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.resize(f.size() / 3));
       }},
      // Files are not flushed before they are renamed into place: a crash of the whole system
      // may leave a name with no bytes, or with the right length of zeros.
      {"an empty slice",
       [&](const QString &) {
         QFile f(path(slice));
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.resize(0));
       }},
      {"a slice of zeros",
       [&](const QString &) {
         QFile f(path(slice));
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         const QByteArray zeros(f.size(), '\0');
         ASSERT_EQ(f.write(zeros), zeros.size());
       }},
      {"a top picture that is no picture",
       [&](const QString &) {
         QFile f(path(top));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write("not a jpeg");
       }},
      {"only the temporary file of a killed atomic write",
       [&](const QString &bytes) {
         ASSERT_TRUE(QFile::rename(path(slice), path(slice) + QStringLiteral(".Xa81Qz")));
         QFile f(path(slice) + QStringLiteral(".Xa81Qz"));
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.resize(f.size() / 2));
         (void)bytes;
       }},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    QDir(dir()).removeRecursively();
    QDir().mkpath(dir());
    ASSERT_TRUE(shelf(boards())->image());
    k.damage(QString());
    auto again = shelf(boards(Qt::white));
    const UIImagePtr picture = again->image();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(near(pixel(picture->CGImage(), 5, 10), Qt::white));
    ASSERT_EQ(again->imageArray().size(), 3u);
    // Rewritten whole.
    const CGImageRef reread = QVTopShelf::copyImageAtPath(path(slice));
    ASSERT_TRUE(reread);
    EXPECT_TRUE(near(pixel(reread, 5, 2), Qt::white));
  }
}

TEST_F(QVTopShelfTest, AnUnlistableDirectoryRendersAndWritesNothingUsable) {
  auto s = std::make_unique<QVTopShelf>(CGSizeMake(40, 0), 1, 50, 3, false, true, false, true,
                                        dir() + QStringLiteral("/missing"), boards());
  EXPECT_FALSE(s->_testImagesExistIsPad(false, true, 1, false));
  ASSERT_TRUE(s->image());
  EXPECT_EQ(s->imageArray().size(), 3u);
}

TEST_F(QVTopShelfTest, QueuedWritesLandOnTheSharedQueue) {
  auto s = std::make_unique<QVTopShelf>(CGSizeMake(40, 0), 2, 50, 2, true, false, false, false, dir(), boards());
  ASSERT_TRUE(s->image());
  EXPECT_EQ(QVTopShelf::writeQueue(), QVTopShelf::writeQueue());
  EXPECT_EQ(QVTopShelf::writeQueue()->maxConcurrentOperationCount(), 1);
  QVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(s->_testImagesExistIsPad(true, false, 2, false));
  const CGImageRef top = QVTopShelf::copyImageAtPath(path(QStringLiteral("topShelf-v0-ipad-landscape@2x.jpg")));
  ASSERT_TRUE(top);
  EXPECT_EQ(CGImageGetHeight(top), size_t((24 + 576 + 50) * 2));
}

TEST_F(QVTopShelfTest, FlatArtIsOneGradientShelfAndNoTopFile) {
  auto s = shelf(flat(QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200)), false, false, false, 2, 4, 40);
  const UIImagePtr top = s->image();
  ASSERT_TRUE(top);
  EXPECT_TRUE(near(pixel(top->CGImage(), 3, 3), QColor(200, 0, 0), 2));
  const auto slices = s->imageArray();
  ASSERT_EQ(slices.size(), 4u);
  for (const auto &slice : slices)
    EXPECT_EQ(slice->CGImage(), slices[0]->CGImage());
  const CGImageRef shelfPicture = slices[0]->CGImage();
  EXPECT_EQ(CGImageGetHeight(shelfPicture), 80u);
  EXPECT_TRUE(near(pixel(shelfPicture, 10, 0), QColor(200, 0, 0), 8));
  EXPECT_TRUE(near(pixel(shelfPicture, 10, 40), QColor(0, 200, 0), 8));
  EXPECT_TRUE(near(pixel(shelfPicture, 10, 79), QColor(0, 0, 200), 8));
  EXPECT_EQ(files(), QStringList{QStringLiteral("shelf-v0-iphone-landscape-02-m-@2x.jpg")});

  // With no top file the art is always drawn again, and the shared file rewritten.
  auto again = shelf(flat(Qt::white, Qt::white, Qt::white), false, false, false, 2, 4, 40);
  ASSERT_TRUE(again->image());
  EXPECT_TRUE(near(pixel(again->imageArray()[2]->CGImage(), 10, 79), Qt::white, 8));
  const CGImageRef reread = QVTopShelf::copyImageAtPath(path(files().value(0)));
  ASSERT_TRUE(reread);
  EXPECT_TRUE(near(pixel(reread, 10, 40), Qt::white, 8));
}

TEST_F(QVTopShelfTest, ClassicTopShelfGoldens) {
  for (const QString &device : {QStringLiteral("phone-small"), QStringLiteral("tablet")}) {
    SCOPED_TRACE(device.toStdString());
    useDevice(device);
    QV::testing::resetDeviceAnswers();
    const bool pad = device == QStringLiteral("tablet");
    const CGSize size = pad ? CGSizeMake(768, 1024) : CGSizeMake(320, 480);
    QVTopShelf s(size, 1, pad ? 192 : 139, 0, pad, true, false, true, dir(), nullptr);
    const UIImagePtr top = s.image();
    ASSERT_TRUE(top);
    // Half size keeps the goldens small; the drawing is still all there.
    const QImage picture = top->CGImage()->qImage().scaled(int(size.width / 2), int(top->size().height / 2),
                                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_TRUE(matchesGolden(picture, QStringLiteral("top-shelf-classic-") + device, QStringLiteral("bookshelf")));
  }
}

// The classic canvas drawn the long way: one context, every shelf's shading and board scaled
// where it goes, as the art is described.
QImage classicCanvasTheLongWay(const QVBookshelfImageConfiguration &c, CGSize size, CGFloat scale, CGFloat hs,
                               unsigned n, bool pad, bool portrait, bool alternate) {
  const CGFloat w = size.width, v = (pad ? 576 : 341) + hs, t = 100 * scale + v + hs * n;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, t), true, scale);
  CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(),
                                 UIColor::colorWithPatternImage(c.shelfBackgroundImage())->CGColor());
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w, t));
  QV::stretchableMirroredImage(c.topShelfShadingImage())->drawInRect(CGRectMake(0, 0, w, v));
  const UIImagePtr logo = c.zelvarLogoImage();
  if (logo) logo->drawAtPoint(CGPointMake(w / 2 - logo->size().width / 2, v / 2 - (pad ? 0 : 20)));
  const UIImagePtr board = portrait ? c.shelfImage() : alternate ? c.alternateLandscapeShelfImage() : c.landscapeShelfImage();
  const UIImagePtr shading = QV::stretchableMirroredImage(c.shelfShadingImage());
  for (CGFloat y = v; y < t; y += hs) {
    shading->drawInRect(CGRectMake(0, y, w, hs));
    if (board) board->drawInRect(CGRectMake(0, y - 14, w, board->size().height));
  }
  const QImage canvas = UIGraphicsGetImageFromCurrentImageContext()->CGImage()->qImage();
  UIGraphicsEndImageContext();
  return canvas;
}

// With the shipped art the pictures are exactly those of the long way, however the renderer
// shares out the drawing.
TEST_F(QVTopShelfTest, ClassicArtHasThePixelsOfTheLongWay) {
  const struct {
    const char *device;
    bool portrait, alternate;
  } cases[] = {{"tablet", true, false},      {"tablet", false, true},        {"phone", true, false},
               {"phone-large", false, false}, {"phone-large", true, false}, {"phone-small", true, false}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.device);
    useDevice(QString::fromLatin1(k.device));
    QV::testing::resetDeviceAnswers();
    QDir(dir()).removeRecursively();
    QDir().mkpath(dir());
    const bool pad = QVDeviceIsPadIdiom();
    const CGFloat scale = UIScreen::mainScreen()->scale(), hs = pad ? 192 : 139, m = pad ? 24 : 18;
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    const CGSize size = k.portrait ? screen : CGSizeMake(screen.height, screen.width);
    const auto config = QVBookshelfImageConfiguration::standardConfiguration();
    QVTopShelf s(size, scale, hs, 0, pad, k.portrait, k.alternate, true, dir(), config);
    const unsigned n = s.effectiveNumberOfShelves();
    const QImage canvas = classicCanvasTheLongWay(*config, size, scale, hs, n, pad, k.portrait, k.alternate);
    const QImage top = s.image()->CGImage()->qImage();
    const CGFloat v = (pad ? 576 : 341) + hs;
    EXPECT_TRUE(top == canvas.copy(0, 0, canvas.width(), int((m + v) * scale)));
    // Slots come rotated: slot 0 holds the last shelf.
    const auto slices = s.imageArray();
    ASSERT_EQ(slices.size(), n);
    for (unsigned i = 0; i < n; ++i) {
      const QImage expected = canvas.copy(0, int((m + v + i * hs) * scale), canvas.width(), int(hs * scale));
      EXPECT_TRUE(slices[(i + 1) % n]->CGImage()->qImage() == expected) << "shelf " << i;
    }
  }
}

TEST(QVImageUtilities, LongestOfTheFirstTenWords) {
  const struct {
    const char *text;
    const char *expected; // null: no word
  } cases[] = {
      {"", nullptr},
      {" ,.; ", nullptr},
      {"a shelf of books", "shelf"},
      {"abc xyz", "abc"}, // the first wins a tie
      {"one two three four five six seven eight nine ten eleventhword", "three"},
      {"Über-große Bücher", "Bücher"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.text);
    const QString longest = QVCopyLongestWordInString(QString::fromUtf8(k.text));
    if (!k.expected) {
      EXPECT_TRUE(longest.isNull());
    } else
      EXPECT_EQ(longest, QString::fromUtf8(k.expected));
  }
}

TEST(QVImageUtilities, NinePartDrawingKeepsCornersAndStretchesTheMiddle) {
  // 5 x 5 pixels, caps of 2: corners 2 x 2, one middle row and column.
  const QColor tl(255, 0, 0), tm(0, 255, 0), tr(0, 0, 255), ml(255, 255, 0), c(0, 255, 255), mr(255, 0, 255),
      bl(255, 255, 255), bm(128, 128, 128), br(20, 20, 20);
  QImage source(5, 5, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const int col = x < 2 ? 0 : x == 2 ? 1 : 2, row = y < 2 ? 0 : y == 2 ? 1 : 2;
      const QColor grid[3][3] = {{tl, tm, tr}, {ml, c, mr}, {bl, bm, br}};
      source.setPixelColor(x, y, grid[row][col]);
    }
  const CGImageRef image = std::make_shared<CGImage>(source);
  const CGContextRef context =
      CGBitmapContextCreate(nullptr, 12, 10, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
  QVContextDrawImageWithCaps(context, CGRectMake(1, 1, 10, 8), image, 2, 2);
  const QImage out = context->bitmap().convertToFormat(QImage::Format_ARGB32);
  const struct {
    int x, y; // device pixels, top down
    QColor expected;
  } probes[] = {{1, 1, tl}, {2, 2, tl},  {6, 1, tm}, {10, 2, tr}, {1, 5, ml}, {3, 3, c},
                {8, 6, c},  {10, 4, mr}, {1, 8, bl}, {5, 7, bm},  {9, 8, br}, {10, 7, br}};
  for (const auto &p : probes)
    EXPECT_EQ(out.pixelColor(p.x, p.y), p.expected) << p.x << "," << p.y;
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(out.pixel(11, 9)), 0);

  // Caps wider than the picture leave those pieces out instead of drawing garbage.
  const CGContextRef other =
      CGBitmapContextCreate(nullptr, 12, 10, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
  QVContextDrawImageWithCaps(other, CGRectMake(0, 0, 12, 10), image, 5, 5);
  const QImage clipped = other->bitmap().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(clipped.pixelColor(0, 0), tl);
  EXPECT_EQ(clipped.pixelColor(4, 4), br);
  EXPECT_EQ(qAlpha(clipped.pixel(11, 9)), 0);
}

TEST(QVImageUtilities, HueSaturationBrightnessMatchIndependentColourMaths) {
  // The expected colour goes through Qt's own HSV model.
  const auto expected = [](QColor straight, double hue, double sat, double bright) {
    double h = straight.hsvHueF(), s = straight.hsvSaturationF(), v = straight.valueF();
    if (h < 0) h = 0; // achromatic
    h = std::fmod(h + hue / 360 + 1, 1.0);
    const auto move = [](double x, double d) { return d < 0 ? x * (1 + d) : x + d * (1 - x); };
    s = move(s, sat / 100);
    v = move(v, bright / 100);
    return QColor::fromHsvF(float(h), float(s), float(v), straight.alphaF());
  };
  const struct {
    QColor pixel;
    double hue, sat, bright;
  } cases[] = {
      {QColor(200, 40, 40), 120, 0, 0},         {QColor(30, 160, 90), -90, 0, 0}, {QColor(90, 90, 200), 45, -50, 20},
      {QColor(128, 128, 128), 200, 60, -30},    {QColor(250, 200, 10), 0, 40, 0}, {QColor(10, 20, 30), 300, 0, 80},
      {QColor(200, 40, 40, 128), 120, 0, 0}, // half transparent: the colour turns, not its premultiplied bytes
      {QColor(60, 200, 120, 64), -30, 30, -20},
  };
  QImage source(int(std::size(cases)), 1, QImage::Format_ARGB32);
  for (int i = 0; i < int(std::size(cases)); ++i)
    source.setPixelColor(i, 0, cases[i].pixel);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const auto &k = cases[i];
    SCOPED_TRACE(i);
    const CGImageRef result = QVImageCreateByApplyingHueSaturationBrightness(
        std::make_shared<CGImage>(source.copy(i, 0, 1, 1)), k.hue, k.sat, k.bright);
    ASSERT_TRUE(result);
    const QColor got = result->qImage().convertToFormat(QImage::Format_ARGB32).pixelColor(0, 0);
    const QColor want = expected(k.pixel, k.hue, k.sat, k.bright);
    // Premultiplied storage loses a little at low alpha.
    const int tolerance = k.pixel.alpha() == 255 ? 2 : 6;
    EXPECT_NEAR(got.red(), want.red(), tolerance);
    EXPECT_NEAR(got.green(), want.green(), tolerance);
    EXPECT_NEAR(got.blue(), want.blue(), tolerance);
    EXPECT_EQ(got.alpha(), k.pixel.alpha());
  }
  // No change: the same image, not a copy.
  const CGImageRef image = std::make_shared<CGImage>(source);
  EXPECT_EQ(QVImageCreateByApplyingHueSaturationBrightness(image, 360, 0, 0), image);
  EXPECT_EQ(QVImageCreateByApplyingHueSaturationBrightness(image, 0, 0, 0), image);
  EXPECT_FALSE(QVImageCreateByApplyingHueSaturationBrightness(nullptr, 10, 0, 0));
}

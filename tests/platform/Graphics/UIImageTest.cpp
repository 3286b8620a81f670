#include "LumoraTest.h"
#include "QtWarningRecorder.h"

#include "CoreGraphics/CGImageSource.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lumora::test;

namespace {

QByteArray encoded(const QImage &image, const char *format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image)) << format;
  return bytes;
}

QImage solid(int w, int h, QRgb color) {
  QImage q(w, h, QImage::Format_ARGB32);
  q.fill(color);
  return q;
}

// Mean colour of one quadrant (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
QColor quadrantMean(const QImage &image, int quadrant) {
  const int w = image.width() / 2, h = image.height() / 2;
  const int x0 = (quadrant % 2) * (image.width() - w), y0 = (quadrant / 2) * (image.height() - h);
  double r = 0, g = 0, b = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const QRgb p = image.pixel(x, y);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
    }
  }
  const double n = double(w) * h;
  return QColor(int(r / n), int(g / n), int(b / n));
}

UIImagePtr drawn(CGSize size, const std::function<void()> &draw) {
  UIGraphicsBeginImageContextWithOptions(size, false, 1);
  draw();
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

} // namespace

class UIImageTest : public LumoraTest {};

TEST_F(UIImageTest, ExifOrientationsAndReducedSizeThumbnails) {
  const QString dir = fixturePath(QStringLiteral("exif-orientation"));
  QFile json(dir + QStringLiteral("/expected.json"));
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  const QJsonObject images =
      QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("images")).toObject();
  ASSERT_EQ(images.size(), 5);
  for (auto it = images.begin(); it != images.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const QJsonObject e = it.value().toObject();
    const QJsonArray stored = e.value(QStringLiteral("stored_size")).toArray();
    const QJsonArray upright = e.value(QStringLiteral("upright_size")).toArray();
    const QJsonArray thumb = e.value(QStringLiteral("thumb_256")).toArray();
    const QString path = dir + QLatin1Char('/') + it.key();

    const UIImagePtr image = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(upright[0].toInt(), upright[1].toInt()));
    EXPECT_EQ(CGImageGetWidth(image->CGImage()), size_t(stored[0].toInt()));
    EXPECT_EQ(image->imageOrientation(),
              UIImageOrientationFromEXIF(e.value(QStringLiteral("exif_orientation")).toInt()));

    const CGImageSourceRef source = CGImageSourceCreateWithURL(QUrl::fromLocalFile(path), {});
    ASSERT_TRUE(source);
    EXPECT_EQ(CGImageSourceGetType(source), kUTTypeJPEG);
    const CGImageRef t = CGImageSourceCreateThumbnailAtIndex(source, 0,
                                                             {{kCGImageSourceCreateThumbnailFromImageAlways, true},
                                                              {kCGImageSourceCreateThumbnailWithTransform, true},
                                                              {kCGImageSourceThumbnailMaxPixelSize, 256}});
    ASSERT_TRUE(t);
    EXPECT_EQ(CGImageGetWidth(t), size_t(thumb[0].toInt()));
    EXPECT_EQ(CGImageGetHeight(t), size_t(thumb[1].toInt()));
    // The decoder was asked for the small size, in the file's own orientation.
    const QSize decoded = source->lastDecodeSize();
    EXPECT_EQ(std::max(decoded.width(), decoded.height()), 256);
    EXPECT_EQ(decoded.width() > decoded.height(), stored[0].toInt() > stored[1].toInt());
    // The picture is turned the right way: each quadrant's mean colour matches.
    const QJsonArray quadrants = e.value(QStringLiteral("upright_quadrants")).toArray();
    for (int q = 0; q < 4; ++q) {
      const QColor mean = quadrantMean(t->qImage(), q);
      const QJsonArray want = quadrants[q].toArray();
      EXPECT_NEAR(mean.red(), want[0].toInt(), 10) << "quadrant " << q;
      EXPECT_NEAR(mean.green(), want[1].toInt(), 10) << "quadrant " << q;
      EXPECT_NEAR(mean.blue(), want[2].toInt(), 10) << "quadrant " << q;
    }
    // Without the transform the thumbnail keeps the stored orientation; without a create option
    // there is no thumbnail (files' own are not read).
    const CGImageRef raw = CGImageSourceCreateThumbnailAtIndex(
        source, 0, {{kCGImageSourceCreateThumbnailFromImageAlways, true}, {kCGImageSourceThumbnailMaxPixelSize, 256}});
    ASSERT_TRUE(raw);
    EXPECT_EQ(CGImageGetWidth(raw) > CGImageGetHeight(raw), stored[0].toInt() > stored[1].toInt());
    EXPECT_FALSE(CGImageSourceCreateThumbnailAtIndex(source, 0, {{kCGImageSourceThumbnailMaxPixelSize, 256}}));
  }
}

TEST_F(UIImageTest, ThumbnailsAreNeverEnlarged) {
  const CGImageSourceRef source = CGImageSourceCreateWithData(encoded(solid(40, 20, qRgb(1, 2, 3)), "png"), {});
  ASSERT_TRUE(source);
  const CGImageRef t = CGImageSourceCreateThumbnailAtIndex(
      source, 0, {{kCGImageSourceCreateThumbnailFromImageIfAbsent, true}, {kCGImageSourceThumbnailMaxPixelSize, 400}});
  ASSERT_TRUE(t);
  EXPECT_EQ(CGImageGetWidth(t), 40u);
  const CGImageRef small = CGImageSourceCreateThumbnailAtIndex(
      source, 0, {{kCGImageSourceCreateThumbnailFromImageIfAbsent, true}, {kCGImageSourceThumbnailMaxPixelSize, 10}});
  ASSERT_TRUE(small);
  EXPECT_EQ(CGImageGetWidth(small), 10u);
  EXPECT_EQ(CGImageGetHeight(small), 5u);
}

// A JPEG cut short by its transfer is drawn as far as it goes, at its full size, and prints no
// Qt warning, as a whole picture and as a thumbnail.
TEST_F(UIImageTest, AJPEGCutShortIsDrawnAsFarAsItGoesWithoutAQtWarning) {
  QImage picture(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      picture.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));
  const QByteArray whole = encoded(picture, "jpeg");
  QtWarningRecorder recorder;
  const CGImageSourceRef source = CGImageSourceCreateWithData(whole.left(whole.size() * 2 / 3), {});
  ASSERT_TRUE(source);
  const CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, {});
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image), 64u);
  EXPECT_EQ(CGImageGetHeight(image), 64u);
  EXPECT_TRUE(CGImageSourceCreateThumbnailAtIndex(
      source, 0, {{kCGImageSourceCreateThumbnailFromImageAlways, true}, {kCGImageSourceThumbnailMaxPixelSize, 16}}));
  EXPECT_EQ(recorder.warnings(), QStringList());
}

TEST_F(UIImageTest, DecodesTheListedFormatsAndRefusesOthers) {
  const QImage picture = solid(3, 2, qRgb(200, 10, 10));
  // The smallest GIF: one transparent pixel.
  const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
  struct Case {
    const char *name;
    QByteArray data;
    CGSize size;
  };
  std::vector<Case> cases = {
      {"png", encoded(picture, "png"), {3, 2}},
      {"jpeg", encoded(picture, "jpeg"), {3, 2}},
      {"bmp", encoded(picture, "bmp"), {3, 2}},
      {"ico", encoded(picture, "ico"), {3, 2}},
      {"gif", gif, {1, 1}},
  };
  if (QImageWriter::supportedImageFormats().contains("tiff"))
    cases.push_back({"tiff", encoded(picture, "tiff"), {3, 2}});
  else
    std::cerr << "TIFF is not checked: Qt's TIFF plugin is not installed\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const UIImagePtr image = UIImage::imageWithData(c.data, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), CGSizeMake(c.size.width / 2, c.size.height / 2));
  }
  EXPECT_FALSE(UIImage::imageWithData(QByteArray("not an image at all")));
  EXPECT_FALSE(UIImage::imageWithData({}));
  EXPECT_FALSE(UIImage::imageWithContentsOfFile(dataDir() + QStringLiteral("/missing.png")));
}

TEST_F(UIImageTest, NamedImagesPreferTheScreenScaleAndDevice) {
  const QString dir = dataDir() + QStringLiteral("/bundle");
  QDir().mkpath(dir);
  auto write = [&](const QString &file, int side) {
    QFile f(dir + QLatin1Char('/') + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(solid(side, side, qRgb(0, 0, 0)), "png"));
  };
  write(QStringLiteral("icon.png"), 10);
  write(QStringLiteral("icon@2x.png"), 20);
  write(QStringLiteral("badge@2x.png"), 8);
  write(QStringLiteral("photo.jpg"), 6);
  write(QStringLiteral("cell~ipad.png"), 7);
  write(QStringLiteral("cell.png"), 5);
  const auto bundle = std::make_shared<NSBundle>(dir, QVariantMap{});

  useDevice(QStringLiteral("phone"));
  const UIImagePtr icon = UIImage::imageNamed(QStringLiteral("icon"), bundle);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->scale(), 2);
  EXPECT_EQ(icon->size(), CGSizeMake(10, 10));
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("icon.png"), bundle), icon); // kept once read
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("badge"), bundle)->size(), CGSizeMake(4, 4));
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("photo.jpg"), bundle)->scale(), 1);
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("photo"), bundle)->size(), CGSizeMake(6, 6));
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("cell"), bundle)->size(), CGSizeMake(5, 5));
  EXPECT_FALSE(UIImage::imageNamed(QStringLiteral("nothing"), bundle));
  EXPECT_FALSE(UIImage::imageNamed(QString(), bundle));

  useDevice(QStringLiteral("tablet"));
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("cell"), bundle)->size(), CGSizeMake(7, 7));
  // The same name in another bundle is that bundle's picture.
  const QString other = dataDir() + QStringLiteral("/other");
  QDir().mkpath(other);
  QFile f(other + QStringLiteral("/cell.png"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(encoded(solid(3, 3, qRgb(0, 0, 0)), "png"));
  f.close();
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("cell"), std::make_shared<NSBundle>(other, QVariantMap{}))->size(),
            CGSizeMake(3, 3));
  EXPECT_EQ(UIImage::imageNamed(QStringLiteral("cell"), bundle)->size(), CGSizeMake(7, 7));
}

TEST_F(UIImageTest, EncodesPNGExactlyAndJPEGWithQuality) {
  QImage noisy(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256));
  const UIImagePtr image = UIImage::imageWithCGImage(std::make_shared<CGImage>(noisy), 2);
  const QByteArray png = UIImagePNGRepresentation(image);
  ASSERT_FALSE(png.isEmpty());
  EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_RGB32), noisy);
  const QByteArray high = UIImageJPEGRepresentation(image, 1.0), low = UIImageJPEGRepresentation(image, 0.1);
  ASSERT_FALSE(high.isEmpty());
  ASSERT_FALSE(low.isEmpty());
  EXPECT_LT(low.size(), high.size());
  EXPECT_TRUE(UIImagePNGRepresentation(nullptr).isEmpty());

  // An image shown turned is written as shown.
  const UIImagePtr turned =
      UIImage::imageWithCGImage(std::make_shared<CGImage>(solid(4, 2, qRgb(0, 0, 0))), 1, UIImageOrientationRight);
  EXPECT_EQ(QImage::fromData(UIImagePNGRepresentation(turned)).size(), QSize(2, 4));
}

TEST_F(UIImageTest, ResizableImagesKeepCornersAndStretchOrTileTheRest) {
  // 3 x 3 pixels: red corners, green edges, blue centre.
  QImage nine(3, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const bool edgeX = x == 1, edgeY = y == 1;
      nine.setPixel(x, y, edgeX && edgeY ? qRgb(0, 0, 255) : (edgeX || edgeY ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
    }
  for (UIImageResizingMode mode : {UIImageResizingModeStretch, UIImageResizingModeTile}) {
    SCOPED_TRACE(int(mode));
    const UIImagePtr resizable = UIImage::imageWithCGImage(std::make_shared<CGImage>(nine))
                                     ->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1), mode);
    EXPECT_EQ(resizable->capInsets(), UIEdgeInsetsMake(1, 1, 1, 1));
    const UIImagePtr out = drawn(CGSizeMake(10, 6), [&] { resizable->drawInRect(CGRectMake(0, 0, 10, 6)); });
    const QImage &q = out->CGImage()->qImage();
    EXPECT_EQ(q.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(q.pixel(9, 5), qRgb(255, 0, 0));
    EXPECT_EQ(q.pixel(5, 0), qRgb(0, 255, 0));
    EXPECT_EQ(q.pixel(0, 3), qRgb(0, 255, 0));
    EXPECT_EQ(q.pixel(5, 3), qRgb(0, 0, 255));
  }
}

TEST_F(UIImageTest, DrawingAtAPointWithABlendModeAndAlpha) {
  const UIImagePtr red = UIImage::imageWithCGImage(std::make_shared<CGImage>(solid(2, 2, qRgb(255, 0, 0))), 2);
  const UIImagePtr out = drawn(CGSizeMake(3, 1), [&] {
    UIColor::colorWithRed(0.5, 0.5, 0.5, 1)->setFill();
    UIRectFill(CGRectMake(0, 0, 3, 1));
    red->drawAtPoint(CGPointMake(0, 0), kCGBlendModeMultiply, 1); // 1 x 1 point
    red->drawAtPoint(CGPointMake(1, 0), kCGBlendModeNormal, 0.5);
  });
  const QImage &q = out->CGImage()->qImage();
  EXPECT_NEAR(qRed(q.pixel(0, 0)), 128, 1);
  EXPECT_NEAR(qGreen(q.pixel(0, 0)), 0, 1);
  EXPECT_NEAR(qRed(q.pixel(1, 0)), 192, 1);
  EXPECT_NEAR(qGreen(q.pixel(1, 0)), 64, 1);
  EXPECT_NEAR(qRed(q.pixel(2, 0)), 128, 1);
}

TEST_F(UIImageTest, SavedPhotosAlbumNumbersItsFiles) {
  const UIImagePtr image = UIImage::imageWithCGImage(std::make_shared<CGImage>(solid(4, 4, qRgb(9, 9, 9))));
  int calls = 0;
  for (int i = 0; i < 2; ++i) {
    UIImageWriteToSavedPhotosAlbum(image, [&](const UIImagePtr &img, const NSErrorPtr &error) {
      EXPECT_EQ(img, image);
      EXPECT_FALSE(error);
      ++calls;
    });
  }
  EXPECT_EQ(calls, 2);
  const QString dir = dataDir() + QStringLiteral("/Media/DCIM/100APPLE/");
  EXPECT_EQ(QImage(dir + QStringLiteral("IMG_0001.JPG")).size(), QSize(4, 4));
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("IMG_0002.JPG")));
  UIImageWriteToSavedPhotosAlbum(nullptr, [&](const UIImagePtr &, const NSErrorPtr &error) { EXPECT_TRUE(error); });
}

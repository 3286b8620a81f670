// Generated covers: proportions, style names, the identifier hash, text fitting, the background
// cache, the IPTC tag of a cover JPEG, and a sheet of covers.

#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Bookshelf/QVImageUtilities.h"
#include "CoreGraphics/CGImageDestination.h"
#include "CoreGraphics/CGImageSource.h"
#include "DefaultCovers/QVGenericBookCover.h"
#include "Foundation/NSDataDigest.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIFont.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <set>

using namespace lumora::test;

namespace {

class QVGenericBookCoverTest : public LumoraTest {
protected:
  void TearDown() override {
    QVGenericBookCoverClearImageCache();
    LumoraTest::TearDown();
  }
};

TEST_F(QVGenericBookCoverTest, ProportionIsTwoToThree) {
  const struct {
    CGFloat w, h, ew, eh;
  } cases[] = {{53, 68, 45, 68}, {40, 90, 40, 60}, {40, 60, 40, 60}, {106, 136, 91, 136}};
  for (const auto &c : cases) {
    QVGenericBookCover cover("T", "A", c.w, c.h);
    EXPECT_EQ(cover.width(), c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(cover.height(), c.eh) << c.w << "x" << c.h;
  }
  const CGImageRef image = QVGenericBookCoverCreateImage("T", "A", 53, 68, true, QVGenericBookCoverStyleLeather, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image), 45u);
  EXPECT_EQ(CGImageGetHeight(image), 68u);
  EXPECT_FALSE(QVGenericBookCoverCreateImage("T", "A", 0, 68, true, 1, 0));
  EXPECT_FALSE(QVGenericBookCoverCreateImage("T", "A", 40, 0, true, 1, 0));
}

TEST_F(QVGenericBookCoverTest, StyleAndColourNames) {
  EXPECT_EQ(QVGenericBookCoverStyleFromName(QString()), QVGenericBookCoverStyleGeneric);
  EXPECT_EQ(QVGenericBookCoverStyleFromName("Leather"), QVGenericBookCoverStyleLeather);
  EXPECT_EQ(QVGenericBookCoverStyleFromName("PAPERBOARD"), QVGenericBookCoverStylePaperboard);
  EXPECT_EQ(QVGenericBookCoverStyleFromName("cloth"), QVGenericBookCoverStyleLeather);
  EXPECT_EQ(QVGenericBookCoverColorFromName("GREEN"), 3u);
  EXPECT_EQ(QVGenericBookCoverColorFromName("teal"), 0u);
  EXPECT_EQ(QVGenericBookCoverColorFromName(QString()), 0u);
  EXPECT_EQ(QVGenericBookCoverCopyStyleName(2, 7), "paperboard.gray");
  EXPECT_EQ(QVGenericBookCoverCopyStyleName(0, 42), "leather.red");

  // "Leather.GREEN" and "cloth.red" make covers; a name without a colour part none.
  const CGImageRef green = QVGenericBookCoverCreateImageForStyleName("T", "A", 60, 90, true, "Leather.GREEN");
  const CGImageRef direct = QVGenericBookCoverCreateImage("T", "A", 60, 90, true, QVGenericBookCoverStyleLeather, 3);
  ASSERT_TRUE(green && direct);
  EXPECT_EQ(green->qImage(), direct->qImage());
  EXPECT_TRUE(QVGenericBookCoverCreateImageForStyleName("T", "A", 60, 90, true, "cloth.red"));
  EXPECT_FALSE(QVGenericBookCoverCreateImageForStyleName("T", "A", 60, 90, true, "paperboard"));
  EXPECT_FALSE(QVGenericBookCoverCreateImageForIdentifier("T", "A", 60, 90, true, QString()));
}

// The first digest byte mod 24 picks the style (leather below 8) and mod 8 the colour: 88 of the
// 256 possible bytes give leather, and one identifier always gets the same cover.
TEST_F(QVGenericBookCoverTest, IdentifierHashPicksStyleAndColour) {
  int leatherBytes = 0;
  for (int b = 0; b < 256; ++b)
    leatherBytes += (b % 24) < 8;
  EXPECT_EQ(leatherBytes, 88);

  std::set<QString> seen;
  for (int i = 0; i < 400; ++i) {
    const QString id = QStringLiteral("urn:isbn:%1").arg(9780000000000LL + i);
    const QString name = QVGenericBookCoverCopyStyleNameForIdentifier(id);
    const int r = quint8(NSDataDigest::MD5(id.toUtf8()).at(0)) % 24;
    EXPECT_EQ(name, QVGenericBookCoverCopyStyleName(r < 8 ? 1 : 2, unsigned(r % 8))) << id.toStdString();
    EXPECT_EQ(QVGenericBookCoverCopyStyleNameForIdentifier(id), name);
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 16u); // every style and colour occurs
  // Only the first 256 bytes count.
  const QString longID(300, QLatin1Char('x'));
  EXPECT_EQ(QVGenericBookCoverCopyStyleNameForIdentifier(longID),
            QVGenericBookCoverCopyStyleNameForIdentifier(longID.left(256) + QStringLiteral("different tail")));
  EXPECT_TRUE(QVGenericBookCoverCopyStyleNameForIdentifier(QString()).isNull());
}

// Fitting shrinks the size until the text fits its box, never below 8; a word too long even at 8
// is taken at 8; no text takes no room.
TEST_F(QVGenericBookCoverTest, TextFitsDownToEightPoints) {
  CGFloat size = 11;
  CGSize fit = QVGenericBookCover::FitText("Rome", "Georgia-Bold", &size, 80, 51);
  EXPECT_EQ(size, 11);
  EXPECT_EQ(fit.width, 80);
  EXPECT_GT(fit.height, 0);
  EXPECT_LE(fit.height, 51);

  size = 11;
  fit = QVGenericBookCover::FitText("The Decline and Fall of the Roman Empire, with Notes and an Index of Names",
                                    "Georgia-Bold", &size, 80, 51);
  EXPECT_LT(size, 11);
  EXPECT_GE(size, 8);
  EXPECT_LE(fit.height, 51);

  size = 20;
  fit = QVGenericBookCover::FitText("Pneumonoultramicroscopicsilicovolcanoconiosis", "Georgia-Bold", &size, 80, 51);
  EXPECT_EQ(size, 8);

  size = 8; // the generic author's start size is raised to 9
  QVGenericBookCover::FitText("Ann Lee", "Verdana-Bold", &size, 80, 31);
  EXPECT_EQ(size, 9);

  size = 11;
  EXPECT_EQ(QVGenericBookCover::FitText(QString(), "Georgia-Bold", &size, 80, 51), CGSizeZero);
}

// The fitting measures as the drawing does: for titles and authors in several scripts and boxes,
// the size taken is the largest from the start down to 8 at which the drawing layout's own measure
// of the text (centred, pitched at the size plus one) fits the box and its longest word the width,
// and the height answered is that measure's, rounded up.
TEST_F(QVGenericBookCoverTest, FittingAgreesWithTheDrawingLayout) {
  const QString texts[] = {
      QStringLiteral("Introductory Statistics"),
      QStringLiteral("Modern European History of Optics and Linear Algebra"),
      QStringLiteral("Organic  Chemistry, with   spaces "),
      QStringLiteral("Dr. Author 17"),
      QStringLiteral("Économie générale et théorie des systèmes dynamiques"),
      QStringLiteral("\u05de\u05d1\u05d5\u05d0 \u05dc\u05e1\u05d8\u05d8\u05d9\u05e1\u05d8\u05d9\u05e7\u05d4 "
                     "\u05d5\u05d4\u05e1\u05ea\u05d1\u05e8\u05d5\u05ea"),
      QStringLiteral(
          "\u7269\u7406\u5b66\u5165\u9580 \u7b2c\u4e8c\u7248 \u6a5f\u68b0\u5de5\u5b66\u3068\u71b1\u529b\u5b66"),
      QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis"),
      QStringLiteral("Two\nparagraphs\tand a tab"),
  };
  struct Box {
    const char *font;
    CGFloat w, h, start;
  };
  const Box boxes[] = {{"Georgia-Bold", 80, 51, 11},
                       {"Georgia-Bold", 80, 31, 11},
                       {"Palatino-Bold", 65, 51, 15},
                       {"Verdana-Bold", 80, 31, 8}};
  for (const Box &box : boxes) {
    for (const QString &text : texts) {
      SCOPED_TRACE(
          QStringLiteral("%1 in %2 %3x%4").arg(text, QLatin1String(box.font)).arg(box.w).arg(box.h).toStdString());
      const QString longest = QVCopyLongestWordInString(text);
      struct Measure {
        CGFloat word, height;
      };
      const auto measure = [&](CGFloat size) {
        const UIFontPtr font = UIFont::fontWithName(QLatin1String(box.font), size);
        auto style = std::make_shared<NSMutableParagraphStyle>();
        style->setAlignment(NSTextAlignmentCenter);
        style->setLineBreakMode(NSLineBreakByWordWrapping);
        style->setMaximumLineHeight(size + 1);
        const QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(font)},
                                     {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
        return Measure{
            sizeWithAttributes(longest, attributes).width,
            boundingRectWithSize(text, {box.w, CGFLOAT_MAX}, NSStringDrawingUsesLineFragmentOrigin, attributes)
                .size.height};
      };
      CGFloat expected = 8;
      for (CGFloat size = std::clamp<CGFloat>(box.start, 9, 20); size > 8; size -= 1) {
        const Measure m = measure(size);
        if (m.word <= box.w && m.height <= box.h) {
          expected = size;
          break;
        }
      }
      CGFloat size = box.start;
      const CGSize fit = QVGenericBookCover::FitText(text, QLatin1String(box.font), &size, box.w, box.h);
      EXPECT_EQ(size, expected);
      EXPECT_EQ(fit.height, std::min(box.h, std::ceil(measure(size).height)));
    }
  }
}

// One background per style, colour, binding and height; clearing the cache renders again.
TEST_F(QVGenericBookCoverTest, BackgroundsAreRenderedOncePerKind) {
  const unsigned start = QVGenericBookCover::renderedBackgroundCount();
  QVGenericBookCoverCreateImage("One", "A", 60, 90, true, 1, 2);
  QVGenericBookCoverCreateImage("Two", "B", 60, 90, true, 1, 2);
  EXPECT_EQ(QVGenericBookCover::renderedBackgroundCount(), start + 1);
  // The binding flag is part of the kind: a generic cover with and without its strip differ.
  const CGImageRef bound = QVGenericBookCoverCreatePlainImage(QString(), QString(), 100, 150, true);
  const CGImageRef unbound = QVGenericBookCoverCreatePlainImage(QString(), QString(), 100, 150, false);
  EXPECT_EQ(QVGenericBookCover::renderedBackgroundCount(), start + 3);
  EXPECT_NE(bound->qImage(), unbound->qImage());
  QVGenericBookCoverClearImageCache();
  QVGenericBookCoverCreateImage("Three", "C", 60, 90, true, 1, 2);
  EXPECT_EQ(QVGenericBookCover::renderedBackgroundCount(), start + 4);
}

// A JPEG whose APP13 block names a leather cover is recognised; a truncated or overlong block
// gives no IPTC dictionary, and a plain picture is no generic cover.
QByteArray QVGenericBookCoverTest_jpeg(const QByteArray &app13) {
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG");
  if (app13.isEmpty()) return jpeg;
  QByteArray segment("\xFF\xED", 2);
  const int length = app13.size() + 2;
  segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app13);
  return jpeg.left(2) + segment + jpeg.mid(2);
}
QByteArray QVGenericBookCoverTest_photoshop(const QByteArray &fixture, int recordLengthDelta = 0,
                                            int resourceSizeDelta = 0) {
  QByteArray iptc("\x1C\x02\x16", 3);
  const int length = fixture.size() + recordLengthDelta;
  iptc.append(char(length >> 8)).append(char(length & 0xFF)).append(fixture);
  QByteArray block("Photoshop 3.0\0", 14);
  block.append("8BIM").append("\x04\x04", 2).append("\0\0", 2); // empty name, padded
  const int size = iptc.size() + resourceSizeDelta;
  block.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
  block.append(iptc);
  if (iptc.size() & 1) block.append('\0');
  return block;
}

TEST_F(QVGenericBookCoverTest, TaggedJpegIsRecognisedAndMalformedBlocksRefused) {
  const auto source = [](const QByteArray &data) { return CGImageSourceCreateWithData(data, {}); };
  const auto tagged = source(QVGenericBookCoverTest_jpeg(QVGenericBookCoverTest_photoshop("leather.green")));
  ASSERT_TRUE(tagged);
  const QVariantMap iptc =
      CGImageSourceCopyPropertiesAtIndex(tagged, 0, {}).value(kCGImagePropertyIPTCDictionary).toMap();
  EXPECT_EQ(iptc.value(kCGImagePropertyIPTCFixtureIdentifier).toString(), "leather.green");
  EXPECT_TRUE(QVImageSourceIsGenericBookCover(tagged));

  EXPECT_FALSE(
      QVImageSourceIsGenericBookCover(source(QVGenericBookCoverTest_jpeg(QVGenericBookCoverTest_photoshop("plain")))));
  EXPECT_FALSE(QVImageSourceIsGenericBookCover(source(QVGenericBookCoverTest_jpeg({}))));
  const QByteArray malformed[] = {
      QVGenericBookCoverTest_photoshop("leather.red", 40),      // the record runs past its block
      QVGenericBookCoverTest_photoshop("leather.red", 0, 200),  // the block runs past the segment
      QVGenericBookCoverTest_photoshop("leather.red").left(24), // truncated APP13
  };
  for (const QByteArray &block : malformed) {
    const auto refused = source(QVGenericBookCoverTest_jpeg(block));
    ASSERT_TRUE(refused); // the picture itself still reads
    EXPECT_FALSE(CGImageSourceCopyPropertiesAtIndex(refused, 0, {}).contains(kCGImagePropertyIPTCDictionary));
    EXPECT_FALSE(QVImageSourceIsGenericBookCover(refused));
  }
  // A segment length beyond the file's end is refused as well.
  QByteArray cut = QVGenericBookCoverTest_jpeg(QVGenericBookCoverTest_photoshop("leather.red"));
  cut[4] = char(0x7F);
  const auto overlong = source(cut);
  if (overlong) {
    EXPECT_FALSE(CGImageSourceCopyPropertiesAtIndex(overlong, 0, {}).contains(kCGImagePropertyIPTCDictionary));
  }
}

// Leather, paperboard and the plain book in a few colours and sizes, with long and missing texts.
TEST_F(QVGenericBookCoverTest, CoversSheet) {
  struct Cover {
    unsigned style, color;
    CGFloat w, h;
    const char *title, *author;
  } covers[] = {
      {1, 0, 106, 136, "A History of the Northern Fens", "Edith Marrow"},
      {1, 3, 106, 136, "Botany", "R. Quill"},
      {1, 6, 106, 136, "Pneumonoultramicroscopicsilicovolcanoconiosis", nullptr},
      {2, 1, 106, 136, "Letters from the Coast", "Ann Lee"},
      {2, 7, 106, 136, nullptr, "No Title Press"},
      {0, 0, 106, 136, "Field Notes", "J. Orr"},
      {1, 4, 200, 300, "Collected Lectures on Tidal Mechanics", "Hal Brenner"},
      {0, 0, 200, 300, "Plain Book", "Verdana Author"},
  };
  QImage sheet(1050, 320, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int x = 10;
  for (const Cover &c : covers) {
    const CGImageRef image = QVGenericBookCoverCreateImage(c.title ? QString::fromUtf8(c.title) : QString(),
                                                           c.author ? QString::fromUtf8(c.author) : QString(), c.w, c.h,
                                                           true, c.style, c.color);
    ASSERT_TRUE(image);
    painter.drawImage(x, 10, image->qImage());
    x += int(CGImageGetWidth(image)) + 10;
  }
  painter.end();
  EXPECT_TRUE(matchesGolden(sheet, QStringLiteral("covers-sheet"), QStringLiteral("course-views")));
}

} // namespace

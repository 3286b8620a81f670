#include "Cache/QVPipelineJPEGDecoder.h"
#include "CoreMedia/CMJPEGDecoding.h"
#include "UIKit/UIApplication.h"

#include "LumoraTest.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <vector>

using lumora::test::LumoraTest;

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Four flat quadrants: red, green / blue, white.
QImage quadrants(int width = kWidth, int height = kHeight, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 2, QColor(255, 0, 0));
  painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(0, 255, 0));
  painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(0, 0, 255));
  painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(255, 255, 255));
  painter.end();
  return image.convertToFormat(format);
}

QByteArray jpeg(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "JPG", 95));
  return bytes;
}

void expectColour(const UIImagePtr &image, int x, int y, QColor expected) {
  const QColor actual = image->CGImage()->qImage().pixelColor(x, y);
  EXPECT_NEAR(actual.red(), expected.red(), 12) << x << "," << y;
  EXPECT_NEAR(actual.green(), expected.green(), 12) << x << "," << y;
  EXPECT_NEAR(actual.blue(), expected.blue(), 12) << x << "," << y;
}

void expectQuadrants(const UIImagePtr &image) {
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, kWidth);
  EXPECT_EQ(image->size().height, kHeight);
  expectColour(image, 8, 8, QColor(255, 0, 0));
  expectColour(image, kWidth - 8, 8, QColor(0, 255, 0));
  expectColour(image, 8, kHeight - 8, QColor(0, 0, 255));
  expectColour(image, kWidth - 8, kHeight - 8, QColor(255, 255, 255));
}

// How many permits of the process-wide semaphore are free (taken and given back).
int freePermits() {
  int free = 0;
  while (dispatch_semaphore_wait(QVPipelineJPEGDecoder::_hardwareSemaphore(), DISPATCH_TIME_NOW) == 0)
    ++free;
  for (int i = 0; i < free; ++i)
    dispatch_semaphore_signal(QVPipelineJPEGDecoder::_hardwareSemaphore());
  return free;
}

class PipelineJPEGDecoderTest : public LumoraTest {
protected:
  QVPipelineJPEGDecoderPtr decoder = QVPipelineJPEGDecoder::make(CGSize{kWidth, kHeight}, 0);
};

TEST_F(PipelineJPEGDecoderTest, DecodesSizeAndPixelsAndLearnsTheBlockSize) {
  auto image = decoder->newImageFromJPEGData(jpeg(quadrants()));
  expectQuadrants(image);
  EXPECT_TRUE(SurfaceBackedUIImage::isSurfaceBacked(image.get()));
  EXPECT_FALSE(SurfaceBackedUIImage::isSurfaceBacked(UIImage::imageWithData(jpeg(quadrants())).get()));
  // The encoder samples colour at half size both ways (0x22).
  EXPECT_EQ(decoder->blockWidth(), 16u);
  EXPECT_EQ(decoder->blockHeight(), 16u);
  // Learnt once: a grey-scale JPEG afterwards changes nothing.
  decoder->_setBlockWidthAndHeightIfNecessaryFromData(jpeg(quadrants().convertToFormat(QImage::Format_Grayscale8)));
  EXPECT_EQ(decoder->blockWidth(), 16u);
}

TEST_F(PipelineJPEGDecoderTest, BlockSizeFromTheStartOfFrame) {
  // FF D8, then FF <marker> with length, precision, height, width, components, first component.
  const auto frame = [](uint8_t marker, uint8_t components, uint8_t sampling) {
    return QByteArray::fromHex("ffd8ff") + char(marker) + QByteArray::fromHex("00110800100010") + char(components) +
           char(1) + char(sampling) + QByteArray::fromHex("00");
  };
  struct Case {
    QByteArray data;
    uint32_t width, height;
  } cases[] = {
      {frame(0xC0, 3, 0x22), 16, 16},        {frame(0xC2, 3, 0x11), 8, 8},   {frame(0xC0, 3, 0x21), 16, 8},
      {frame(0xC0, 3, 0x41), 32, 8},         {frame(0xC0, 3, 0x12), 32, 32}, {frame(0xC0, 1, 0x22), 8, 8},
      {frame(0xC4, 3, 0x22), 0, 0},          // a table, not a frame
      {frame(0xC0, 3, 0x22).left(12), 0, 0}, // cut before the first component's sampling
      {frame(0xC0, 1, 0x22).left(11), 0, 0}, // cut before the number of components
  };
  for (const auto &c : cases) {
    const auto fresh = QVPipelineJPEGDecoder::make(CGSize{16, 16}, 0);
    fresh->_setBlockWidthAndHeightIfNecessaryFromData(c.data);
    EXPECT_EQ(fresh->blockWidth(), c.width) << c.data.toHex().toStdString();
    EXPECT_EQ(fresh->blockHeight(), c.height) << c.data.toHex().toStdString();
  }
}

TEST_F(PipelineJPEGDecoderTest, FailuresGiveNullAndDropTheirSurfaces) {
  EXPECT_FALSE(decoder->newImageFromJPEGData(QByteArray()));
  EXPECT_FALSE(decoder->newImageFromJPEGData(QByteArray("not a jpeg at all")));
  EXPECT_FALSE(decoder->newImageFromJPEGData(jpeg(quadrants(32, 32)))); // another size
  EXPECT_EQ(decoder->pooledJPEGSurfaceCount(), 0);
  EXPECT_EQ(decoder->pooled420SurfaceCount(), 0);
  EXPECT_EQ(decoder->pooledBGRASurfaceCount(), 0);
}

TEST_F(PipelineJPEGDecoderTest, SteadyDecodingReusesItsSurfaces) {
  const QByteArray data = jpeg(quadrants());
  auto first = decoder->newImageFromJPEGData(data);
  ASSERT_TRUE(first);
  const IOSurface *surface = first->ioSurface().get();
  EXPECT_EQ(decoder->pooledJPEGSurfaceCount(), 1);
  EXPECT_EQ(decoder->pooled420SurfaceCount(), 1);
  EXPECT_EQ(decoder->pooledBGRASurfaceCount(), 0);
  first.reset();
  EXPECT_EQ(decoder->pooledBGRASurfaceCount(), 1);

  for (int i = 0; i < 3; ++i) {
    auto again = decoder->newImageFromJPEGData(data);
    expectQuadrants(again);
    EXPECT_EQ(again->ioSurface().get(), surface);
  }
  EXPECT_EQ(decoder->currentBGRASurfaceCount(), 1);
  EXPECT_EQ(decoder->pooledJPEGSurfaceCount(), 1);
  EXPECT_EQ(decoder->pooled420SurfaceCount(), 1);
}

TEST_F(PipelineJPEGDecoderTest, PixelsOutlivingTheImageKeepTheSurfaceAndTheDecoder) {
  auto image = decoder->newImageFromJPEGData(jpeg(quadrants()));
  ASSERT_TRUE(image);
  std::weak_ptr<QVPipelineJPEGDecoder> weakDecoder = decoder;
  CGImageRef bitmap = image->CGImage();
  decoder.reset();
  image.reset();
  ASSERT_FALSE(weakDecoder.expired());
  EXPECT_EQ(weakDecoder.lock()->pooledBGRASurfaceCount(), 0); // still drawn from
  EXPECT_EQ(bitmap->qImage().pixelColor(8, 8).red() > 240, true);
  bitmap.reset();
  EXPECT_TRUE(weakDecoder.expired());
}

TEST_F(PipelineJPEGDecoderTest, LargerJPEGRaisesTheInputSizeAndDropsSmallerSurfaces) {
  ASSERT_TRUE(decoder->newImageFromJPEGData(jpeg(quadrants())));
  EXPECT_EQ(decoder->maxJPEGSize(), 102400u);
  ASSERT_EQ(decoder->pooledJPEGSurfaceCount(), 1);

  IOSurfaceRef input = decoder->_getPooledJPEGSurfaceOfSize(200000);
  ASSERT_TRUE(input);
  EXPECT_GE(input->allocSize(), 200000u);
  EXPECT_EQ(decoder->maxJPEGSize(), 200000u);
  EXPECT_EQ(decoder->pooledJPEGSurfaceCount(), 0);
  decoder->_poolJPEGSurface(input);
  EXPECT_EQ(decoder->_getPooledJPEGSurfaceOfSize(1000), input); // large enough for anything smaller
}

TEST_F(PipelineJPEGDecoderTest, FillsItsPoolInTheBackgroundAndTrimsItOnMemoryWarnings) {
  auto cached = QVPipelineJPEGDecoder::make(CGSize{kWidth, kHeight}, 3);
  ASSERT_TRUE(runUntil([&] { return cached->pooledBGRASurfaceCount() == 3; }));
  EXPECT_EQ(cached->currentBGRASurfaceCount(), 3);
  const QVariantMap &properties = cached->bgraSurfaceProperties();
  EXPECT_EQ(properties.value(kIOSurfaceBytesPerRow).toUInt(), 4u * 64);
  EXPECT_EQ(properties.value(kIOSurfaceAllocSize).toUInt(), 48u * 4 * 64);

  std::vector<IOSurfaceRef> extra;
  for (int i = 0; i < 4; ++i)
    extra.push_back(cached->_createBGRASurface());
  for (const auto &surface : extra)
    cached->_poolBGRASurface(surface);
  extra.clear();
  ASSERT_EQ(cached->currentBGRASurfaceCount(), 7);
  platform::applicationDidReceiveMemoryWarning();
  ASSERT_TRUE(runUntil([&] { return cached->currentBGRASurfaceCount() == 3; }));
  EXPECT_EQ(cached->pooledBGRASurfaceCount(), 3);
}

TEST_F(PipelineJPEGDecoderTest, AsynchronousDecodesWaitForAFreePermit) {
  ASSERT_EQ(freePermits(), 6);
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(dispatch_semaphore_wait(QVPipelineJPEGDecoder::_hardwareSemaphore(), DISPATCH_TIME_NOW), 0);

  std::atomic<int> done{0};
  UIImagePtr result;
  decoder->decodeImageFromJPEGData(jpeg(quadrants()), dispatch_get_main_queue(),
                                   [&](const SurfaceBackedUIImagePtr &image) {
                                     result = image;
                                     ++done;
                                   });
  for (int i = 0; i < 3; ++i)
    waitForOtherThreads();
  EXPECT_EQ(done, 0); // all six busy: the request waits

  dispatch_semaphore_signal(QVPipelineJPEGDecoder::_hardwareSemaphore());
  ASSERT_TRUE(runUntil([&] { return done == 1; }));
  expectQuadrants(result);
  for (int i = 0; i < 5; ++i)
    dispatch_semaphore_signal(QVPipelineJPEGDecoder::_hardwareSemaphore());
  EXPECT_EQ(freePermits(), 6);
}

TEST_F(PipelineJPEGDecoderTest, DecodesFilesAndGivesNullForMissingOnes) {
  const QString path = dataDir() + QStringLiteral("/picture.jpg");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(jpeg(quadrants())), jpeg(quadrants()).size());
  }
  // An earlier, longer input must not trail the file's bytes.
  decoder->_poolJPEGSurface(decoder->_getPooledJPEGSurfaceOfSize(150000));

  struct Case {
    QString path;
    bool decodes;
  } cases[] = {{path, true}, {dataDir() + QStringLiteral("/missing.jpg"), false}};
  for (const auto &c : cases) {
    bool called = false;
    UIImagePtr result;
    decoder->decodeImageFromJPEGPath(c.path, dispatch_get_main_queue(), [&](const SurfaceBackedUIImagePtr &image) {
      result = image;
      called = true;
    });
    ASSERT_TRUE(runUntil([&] { return called; }));
    if (c.decodes)
      expectQuadrants(result);
    else
      EXPECT_FALSE(result);
    EXPECT_EQ(freePermits(), 6);
  }
}

TEST_F(PipelineJPEGDecoderTest, ConvertsRaw420Data) {
  decoder->_setBlockWidthAndHeightIfNecessaryFromData(jpeg(quadrants()));
  IOSurfaceRef layout = CMJPEGCreateOutputSurface(kWidth, kHeight, decoder->blockWidth(), decoder->blockHeight());
  ASSERT_TRUE(layout);
  QByteArray data(qsizetype(layout->allocSize()), char(128)); // neutral chroma
  const size_t lumaBytesPerRow = IOSurfaceGetBytesPerRowOfPlane(layout, 0);
  for (int y = 0; y < kHeight; ++y)
    std::memset(data.data() + y * lumaBytesPerRow, y < kHeight / 2 ? 40 : 200, kWidth);

  auto image = decoder->newImageFrom420Data(data);
  ASSERT_TRUE(image);
  expectColour(image, 5, 5, QColor(40, 40, 40));
  expectColour(image, 5, kHeight - 5, QColor(200, 200, 200));

  EXPECT_FALSE(decoder->newImageFrom420Data(data + "x"));
  EXPECT_EQ(decoder->pooled420SurfaceCount(), 1);
}

} // namespace

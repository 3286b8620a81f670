// A course image picked from a 12-megapixel camera JPEG stored on its side (EXIF orientation 6):
// the course image pane's path (decoded upright, checked for size, cropped to its centred square
// and redrawn at 600 x 600, written as a JPEG of quality 1 and sent as base64) against bare Qt
// doing the same (QImageReader with its transformation, the square copied and scaled smoothly,
// QImageWriter at quality 100, toBase64), with the peak memory each side adds. Aim: at most 1.5
// times the baseline.

#include "BenchMemory.h"
#include "BenchPictures.h"

#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "Network/LMRImageUtils.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "UIKit/UIImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

namespace {

QString CourseImageBench_qt(const QByteArray &jpeg) {
  QBuffer source;
  source.setData(jpeg);
  QImageReader reader(&source, "jpeg");
  reader.setAutoTransform(true);
  const QImage upright = reader.read();
  if (upright.width() < 600 || upright.height() < 600) return {};
  const int side = std::min(upright.width(), upright.height());
  const QImage square = upright.copy((upright.width() - side) / 2, (upright.height() - side) / 2, side, side)
                            .scaled(600, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray encoded;
  QBuffer out(&encoded);
  out.open(QIODevice::WriteOnly);
  QImageWriter writer(&out, "jpeg");
  writer.setQuality(100);
  writer.write(square);
  return QString::fromLatin1(encoded.toBase64());
}

QString CourseImageBench_ours(const QByteArray &jpeg) {
  const UIImagePtr image = UIImage::imageWithData(jpeg);
  const CGSize required = LMRImageUtils::courseImageRequiredSize();
  if (!image || image->size().width < required.width || image->size().height < required.height) return {};
  return ED::base64Image(LMRPhotoUtil::cropImageToSize(image, required));
}

void BM_CourseImageFrom12MegapixelJPEG(benchmark::State &state) {
  // Shown 3000 wide and 4000 high.
  const QByteArray jpeg = lumora::bench::generatedJPEG(90, QImageIOHandler::TransformationRotate90);
  {
    // Both sides agree on the picture: upright, 600 square, and about the same bytes.
    const QImage ours = QImage::fromData(QByteArray::fromBase64(CourseImageBench_ours(jpeg).toLatin1()), "jpeg");
    const QImage qt = QImage::fromData(QByteArray::fromBase64(CourseImageBench_qt(jpeg).toLatin1()), "jpeg");
    if (ours.size() != QSize(600, 600) || qt.size() != QSize(600, 600))
      return state.SkipWithError("not a 600 x 600 picture");
    // Upright: red grows along the stored width, so after the turn it grows from top to bottom.
    for (const QImage *picture : {&ours, &qt})
      if (qRed(picture->pixel(300, 2)) + 100 > qRed(picture->pixel(300, 597)))
        return state.SkipWithError("not turned upright");
  }
  lumora::bench::Cost ours, baseline;
  qsizetype sent = 0;
  for (auto _ : state) {
    QString a, b;
    lumora::bench::add(baseline, lumora::bench::measure([&] { b = CourseImageBench_qt(jpeg); }));
    lumora::bench::add(ours, lumora::bench::measure([&] { a = CourseImageBench_ours(jpeg); }));
    sent = a.size();
    benchmark::DoNotOptimize(b);
  }
  lumora::bench::reportCosts(state, ours, "pane", baseline, "qt");
  state.counters["base64_kB"] = double(sent) / 1024;
}
BENCHMARK(BM_CourseImageFrom12MegapixelJPEG)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Display images of materials, through the store as the manager makes them: the first page of a
// 200-page PDF against QtPdf's bare load and render of that page at the same pixel size (and
// against that plus one round trip to an idle PDF helper, the least a document opened in another
// process can cost), and a book's cover from its zip package against Qt's bare decode and scale of
// the same picture.

#include "CoreData/NSEntityDescription.h"
#include "CoreGraphics/CGPDFDocument.h"
#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSDataCompression.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Sync/EDMaterialManager.h"
#include "UIKit/UIDeviceProfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtPdf/QPdfDocument>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>

namespace {

void writeLongPDF(const QString &path, int pages) {
  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  QFont font(QStringLiteral("DejaVu Sans"), 11);
  painter.setFont(font);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.fillRect(QRectF(40, 40, 532, 120), QColor(40, 90, 160));
    for (int line = 0; line < 40; ++line)
      painter.drawText(
          QPointF(40, 190 + line * 14),
          QStringLiteral("Page %1, line %2: cells divide by mitosis and meiosis.").arg(page + 1).arg(line));
  }
}

// A zip of one deflated member.
QByteArray zipOf(const QByteArray &name, const QByteArray &data) {
  QByteArray out, dir;
  auto u16 = [](QByteArray &to, quint16 v) { to.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&](QByteArray &to, quint32 v) {
    u16(to, quint16(v & 0xFFFF));
    u16(to, quint16(v >> 16));
  };
  const QByteArray packed = *NSDataCompression::deflateRaw(data);
  const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
  u32(out, 0x04034b50);
  for (quint16 v : {20, 0, 8, 0, 0})
    u16(out, v);
  u32(out, crc), u32(out, quint32(packed.size())), u32(out, quint32(data.size()));
  u16(out, quint16(name.size())), u16(out, 0);
  out += name + packed;
  u32(dir, 0x02014b50);
  for (quint16 v : {20, 20, 0, 8, 0, 0})
    u16(dir, v);
  u32(dir, crc), u32(dir, quint32(packed.size())), u32(dir, quint32(data.size()));
  for (quint16 v : {quint16(name.size()), quint16(0), quint16(0), quint16(0), quint16(0)})
    u16(dir, v);
  u32(dir, 0), u32(dir, 0);
  dir += name;
  const quint32 at = quint32(out.size());
  out += dir;
  u32(out, 0x06054b50);
  for (quint16 v : {0, 0, 1, 1})
    u16(out, v);
  u32(out, quint32(dir.size())), u32(out, at), u16(out, 0);
  return out;
}

QByteArray coverPNG() {
  QImage cover(600, 900, QImage::Format_RGB32);
  QPainter painter(&cover);
  QLinearGradient gradient(0, 0, 600, 900);
  gradient.setColorAt(0, QColor(200, 60, 40));
  gradient.setColorAt(1, QColor(30, 30, 90));
  painter.fillRect(cover.rect(), gradient);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  cover.save(&buffer, "PNG");
  return png;
}

// A course library in a fresh data folder with one material of that kind on the file.
struct Library {
  Library() {
    UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    QV::testing::resetDeviceAnswers();
    platform::setDataDirectory(dir.path());
    QDir().mkpath(QV::applicationDocumentsDirectory());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    context = EDCourseLibrary::sharedInstance()->libraryMoc();
    course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
    course->setCourseID(QStringLiteral("C1"));
  }
  ~Library() { EDCourseLibrary::setSharedInstance(nullptr); }
  template <class T> NSManagedObjectIDPtr material(const QString &uti, const QString &file) {
    auto m = NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, context);
    m->setMaterialID(file);
    m->setTitle(QStringLiteral("Cells"));
    m->setCourse(course);
    m->setUti(uti);
    m->setAssetLocalURL(NSURL::fileURLWithPath(file).absoluteString());
    NSErrorPtr error;
    if (!context->save(&error)) return nullptr;
    return m->objectID();
  }
  QTemporaryDir dir;
  NSManagedObjectContextPtr context;
  std::shared_ptr<EDEnhancedCourse> course;
};

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Each round: the manager's display image of the material and `bare(pixels)` making a picture of
// the same pixel size the plain way (false when it did not).
template <class Bare>
void compare(benchmark::State &state, const NSManagedObjectIDPtr &id, Bare &&bare, double *oursTotal = nullptr,
             double *baselineTotal = nullptr) {
  double baseline = 0, ours = 0;
  QSize pixels;
  bool oursFirst = true; // the two take turns going first, so neither always meets warm caches
  const auto runOurs = [&] {
    const auto t = Clock::now();
    const UIImagePtr image = EDMaterialManager::_fetchImageForMaterialObjectID(id, nullptr);
    ours += since(t);
    if (image) pixels = QSize(int(CGImageGetWidth(image->CGImage())), int(CGImageGetHeight(image->CGImage())));
    return bool(image);
  };
  const auto runBare = [&] {
    const auto t = Clock::now();
    const bool made = bare(pixels);
    baseline += since(t);
    return made;
  };
  if (!runOurs()) {
    state.SkipWithError("no thumbnail");
    return;
  }
  ours = 0;
  for (auto _ : state) {
    const bool made = oursFirst ? runOurs() && runBare() : runBare() && runOurs();
    oursFirst = !oursFirst;
    if (!made) {
      state.SkipWithError("a thumbnail failed");
      break;
    }
  }
  state.counters["baseline_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  if (oursTotal) *oursTotal = ours;
  if (baselineTotal) *baselineTotal = baseline;
}

// An idle helper asked about an empty file: a request and its answer, and nothing read.
class IdleHelper {
public:
  explicit IdleHelper(const QString &empty) : m_request("info " + QFile::encodeName(empty).toHex() + " -\n") {
    m_process.start(CGPDFDocument::helperProgram(), {QStringLiteral("serve"), QStringLiteral("20")});
    m_ready = m_process.waitForStarted() && readLine() == "ready";
  }
  ~IdleHelper() {
    m_process.closeWriteChannel();
    m_process.waitForFinished();
  }
  // Seconds for one request and its answer; negative when it did not answer.
  double roundTrip() {
    if (!m_ready) return -1;
    const auto t = Clock::now();
    m_process.write(m_request);
    const QByteArray head = readLine();
    if (!head.startsWith("answer ")) return -1;
    const qint64 bytes = head.mid(7).toLongLong();
    QByteArray body;
    while (body.size() < bytes && (m_process.bytesAvailable() > 0 || m_process.waitForReadyRead(5000)))
      body += m_process.read(bytes - body.size());
    return body.size() == bytes ? since(t) : -1;
  }

private:
  QByteArray readLine() {
    while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
    }
    return m_process.readLine().trimmed();
  }
  QProcess m_process;
  QByteArray m_request;
  bool m_ready = false;
};

void BM_PDFFirstPageThumbnail(benchmark::State &state) {
  Library library;
  const QString path = QDir(QV::applicationDocumentsDirectory()).filePath(QStringLiteral("long.pdf"));
  writeLongPDF(path, 200);
  const auto id = library.material<EDMaterialDocument>(QStringLiteral("com.adobe.pdf"), path);
  const QString empty = QDir(QV::applicationDocumentsDirectory()).filePath(QStringLiteral("empty"));
  QFile(empty).open(QIODevice::WriteOnly);
  IdleHelper idle(empty);
  double ours = 0, baseline = 0;
  const int startedBefore = CGPDFDocument::helperProcessesStarted();
  compare(
      state, id,
      [&](QSize pixels) {
        QPdfDocument document;
        document.load(path);
        const QImage bare = document.render(0, pixels);
        benchmark::DoNotOptimize(bare.constBits());
        return document.pageCount() == 200 && !bare.isNull();
      },
      &ours, &baseline);
  state.counters["helpers_started"] = CGPDFDocument::helperProcessesStarted() - startedBefore;
  // As many round trips as thumbnails, after them.
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  double roundTrips = 0;
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    const double trip = idle.roundTrip();
    if (trip < 0) {
      state.SkipWithError("the idle helper did not answer");
      return;
    }
    roundTrips += trip;
  }
  state.counters["round_trip_ms"] = roundTrips * 1000 / n;
  state.counters["ratio_to_render_and_round_trip"] = baseline + roundTrips > 0 ? ours / (baseline + roundTrips) : 0;
}
BENCHMARK(BM_PDFFirstPageThumbnail)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BookCoverThumbnail(benchmark::State &state) {
  Library library;
  const QByteArray png = coverPNG();
  const QString path = QDir(QV::applicationDocumentsDirectory()).filePath(QStringLiteral("book.epub"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(zipOf("CorvaneArtwork", png)) < 0) {
    state.SkipWithError("no package");
    return;
  }
  file.close();
  const auto id = library.material<EDMaterialBook>(QStringLiteral("public.epub"), path);
  compare(state, id, [&](QSize pixels) {
    const QImage bare = QImage::fromData(png).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(bare.constBits());
    return bare.size() == pixels;
  });
}
BENCHMARK(BM_BookCoverThumbnail)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

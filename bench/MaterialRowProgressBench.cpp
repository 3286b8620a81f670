// A PDF's row in the phone's materials list while a large download reports progress 50 times a
// second: each report goes through the downloader, which posts the update; the row refills, lays
// out, feeds its radial progress and is painted (one frame of the row), against a bare painter
// drawing the row's parts (background, thumbnail, the three texts, the type icon, the dot, the
// separator and the radial's circle, arc and square) at the same places into a picture of the same
// size (the baseline, same run). Goal: at most 4 times the baseline. The radial must be drawn again
// only when the progress has moved by more than 0.01: the frames that redraw it are counted.

#include "FakeDownloadManager.h"

#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Courses/EDRadialProgress.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialDocument.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CACompositor.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

using Clock = std::chrono::steady_clock;
// 300 MiB at 1.25 MiB a report: every report passes the downloader's one-megabyte step, while the
// progress moves by about 0.004 a report.
constexpr qint64 kTotal = 300LL * 1024 * 1024;
constexpr qint64 kStep = 1280LL * 1024;
constexpr int kReports = int(kTotal / kStep);

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// What the bare painter draws of the row, read from the row's own views once they are laid out.
struct RowParts {
  QRectF thumbnail, icon, dot, separator, radial;
  QImage thumbnailImage, iconImage, dotImage;
  struct Text {
    QRectF rect;
    QFont font;
    QColor color;
    int flags;
  } bold, attribution, size;
  QColor separatorColor, key;
};

QRectF inRow(const UIViewPtr &view, const UIViewPtr &row) {
  const CGRect r = view->convertRectToView(view->bounds(), row);
  return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}
QImage pictureOf(const UIImageViewPtr &view) {
  return view && view->image() && view->image()->CGImage() ? view->image()->CGImage()->qImage() : QImage();
}
RowParts::Text textOf(const UILabelPtr &label, const UIViewPtr &row, int lines) {
  return {inRow(label, row), label->font()->qFont(), label->textColor()->CGColor()->toQColor(),
          int(Qt::AlignLeft | Qt::AlignVCenter | (lines == 1 ? Qt::TextSingleLine : Qt::TextWordWrap))};
}
RowParts partsOf(const EDMaterialCellPtr &cell) {
  const UIViewPtr row = cell;
  RowParts parts;
  parts.thumbnail = inRow(cell->thumbnail(), row);
  parts.thumbnailImage = cell->thumbnail()->image() ? cell->thumbnail()->image()->CGImage()->qImage() : QImage();
  parts.icon = inRow(cell->materialIconView(), row);
  parts.iconImage = pictureOf(cell->materialIconView());
  parts.dot = inRow(cell->unwatchedImageView(), row);
  parts.dotImage = pictureOf(cell->unwatchedImageView());
  parts.bold = textOf(cell->subtitle(), row, 2);
  parts.attribution = textOf(cell->title(), row, 1);
  parts.size = textOf(cell->sizeLabel(), row, 1);
  parts.radial = inRow(cell->progressView(), row);
  const CGFloat onePixel = 1 / UIScreen::mainScreen()->scale();
  const CGSize rowSize = cell->bounds().size;
  parts.separator = QRectF(25, rowSize.height - onePixel, rowSize.width - 25, onePixel);
  parts.separatorColor = EDThemeNotebook::sharedTheme()->cellSeparatorColor()->CGColor()->toQColor();
  parts.key = EDThemeNotebook::sharedTheme()->keyColor()->CGColor()->toQColor();
  return parts;
}

// The row's parts with a plain painter; the texts as the row shows them now.
void drawBare(QPainter &p, const RowParts &parts, CGFloat scale, const QString &bold, const QString &attribution,
              const QString &size, double progress) {
  p.scale(scale, scale);
  p.fillRect(QRectF(0, 0, p.device()->width() / scale, p.device()->height() / scale), Qt::white);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(parts.thumbnail, parts.thumbnailImage);
  p.setOpacity(0.5);
  p.drawImage(parts.icon, parts.iconImage);
  p.setOpacity(1);
  p.drawImage(parts.dot, parts.dotImage);
  for (const auto &[text, style] : {std::pair{&bold, &parts.bold}, std::pair{&attribution, &parts.attribution},
                                    std::pair{&size, &parts.size}}) {
    p.setFont(style->font);
    p.setPen(style->color);
    p.drawText(style->rect, style->flags, *text);
  }
  p.fillRect(parts.separator, parts.separatorColor);
  // The radial as its drawing describes it: inset box of 29 × 30 inside the frame.
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF origin = parts.radial.topLeft();
  p.setPen(QPen(parts.key, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(origin + QPointF(11, 11), QSizeF(27, 27)));
  if (progress > 0) {
    const double R = std::round(29 * 0.95 * 0.5) * 0.99 - 1.5;
    const QPointF centre = origin + QPointF(24.5, 25);
    p.setPen(QPen(parts.key, 3));
    p.drawArc(QRectF(centre - QPointF(R, R), QSizeF(2 * R, 2 * R)), 90 * 16, -int(std::lround(progress * 360 * 16)));
  }
  p.fillRect(QRectF(origin + QPointF(19.5, 19.5), QSizeF(10, 10)), parts.key);
}

void BM_MaterialRowProgress(benchmark::State &state) {
  QTemporaryDir dir;
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone")));
  QV::testing::resetDeviceAnswers();
  platform::setDataDirectory(dir.path());
  platform::setNetworkStatus(1);
  NSClock::useVirtualClock(400000000);
  {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto moc = EDCourseLibrary::sharedInstance()->libraryMoc();
    std::shared_ptr<lumora::test::FakeDownloadManager> transfers;
    const auto downloader = EDMaterialDownloader::makeWithManagerFactory([&](const KSDownloadManagerOptions &options) {
      transfers = std::make_shared<lumora::test::FakeDownloadManager>(options);
      return transfers;
    });
    EDMaterialDownloader::setSharedInstance(downloader);

    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    course->setCourseID(QStringLiteral("c1"));
    course->setLongName(QStringLiteral("Biology"));
    course->setSubscribed(true);
    auto pdf = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName,
                                                                                        moc);
    pdf->setMaterialType(QStringLiteral("document"));
    pdf->setMaterialID(QStringLiteral("pdf"));
    pdf->setTitle(QStringLiteral("Reader, part one: cells, tissues and the chemistry of life"));
    pdf->setAttribution(QStringLiteral("Dr. Vance"));
    pdf->setFileSize(quint64(kTotal));
    pdf->setNumPages(412);
    pdf->setUti(QStringLiteral("com.adobe.pdf"));
    pdf->setTargetFilename(QStringLiteral("reader.pdf"));
    pdf->setDateCreated(NSDate::dateWithTimeIntervalSinceReferenceDate(400000000 - 86400 * 3));
    pdf->setDownloadURL(QStringLiteral("https://files.other.test/files/reader.pdf"));
    pdf->setRank(1);
    pdf->setCourse(course);
    NSErrorPtr error;
    if (!moc->save(&error)) state.SkipWithError("the material was not saved");

    // The phone's list as its browser makes it.
    const auto browser = EDMaterialBrowseViewController::make();
    browser->setCourse(course);
    const auto list = browser->materialDetailViewController();
    auto navigation = std::make_shared<UINavigationController>(list);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    settle();

    downloader->addDownloadWithMaterial(pdf, false);
    for (int i = 0; i < 50 && (!transfers || transfers->addedDownloads().empty()); ++i) {
      settle();
      NSClock::advance(0.1);
    }
    const auto job = transfers && !transfers->addedDownloads().empty() ? transfers->addedDownloads().back() : nullptr;
    // The first bytes mark the material downloading; the list takes the change in.
    if (job) {
      transfers->setProgress(job, kStep / 4, kTotal, -1, 240);
      downloader->processDownloading(job);
    }
    settle();
    window->layoutIfNeeded();
    const auto cell = list ? std::dynamic_pointer_cast<EDMaterialCell>(
                                 list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)))
                           : nullptr;
    if (!job || !cell || cell->material() != pdf || cell->progressView()->isHidden()) {
      state.SkipWithError("the row does not show the download");
    } else {
      const CGFloat scale = UIScreen::mainScreen()->scale();
      const CGSize rowSize = cell->bounds().size;
      QImage ours(int(std::ceil(rowSize.width * scale)), int(std::ceil(rowSize.height * scale)),
                  QImage::Format_ARGB32_Premultiplied);
      QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
      const RowParts parts = partsOf(cell);
      const auto radial = cell->progressView();
      double framed = 0, drawn = 0;
      int report = 0, redraws = 0;
      QString lastSize;
      bool refilled = true;
      for (auto _ : state) {
        ++report;
        const qint64 bytes = std::min(kTotal, kStep * report);
        transfers->setProgress(job, bytes, kTotal, -1, double(kReports - report) / 50);
        const auto t0 = Clock::now();
        downloader->processDownloading(job);
        window->layoutIfNeeded();
        if (radial->layer()->needsDisplay()) ++redraws;
        ours.fill(Qt::transparent);
        {
          QPainter p(&ours);
          p.scale(scale, scale);
          CACompositor::renderBody(*cell->layer(), p);
        }
        benchmark::DoNotOptimize(ours.constBits());
        const auto t1 = Clock::now();
        const QString size = cell->sizeLabel()->text();
        refilled = refilled && size != lastSize;
        lastSize = size;
        const auto t2 = Clock::now();
        {
          QPainter p(&bare);
          drawBare(p, parts, scale, cell->subtitle()->text(), cell->title()->text(), size, radial->progress());
        }
        benchmark::DoNotOptimize(bare.constBits());
        const auto t3 = Clock::now();
        framed += std::chrono::duration<double>(t1 - t0).count();
        drawn += std::chrono::duration<double>(t3 - t2).count();
      }
      if (!refilled) state.SkipWithError("a report did not reach the row");
      // One pass from 0 to 1 may redraw about a hundred times; more means redraws below 0.01.
      const double passes = double(state.iterations()) / kReports;
      if (redraws == 0 || redraws > int(std::ceil(passes * 101))) state.SkipWithError("the radial redrew off its steps");
      const double n = double(state.iterations());
      state.counters["row_frame_ms"] = framed * 1000 / n;
      state.counters["bare_draw_ms"] = drawn * 1000 / n;
      state.counters["ratio"] = drawn > 0 ? framed / drawn : 0;
      state.counters["radial_redraws"] = redraws;
      state.counters["reports"] = n;
    }
    window->setRootViewController(nullptr);
    for (int i = 0; i < 5; ++i)
      settle();
    EDRootViewController::setSharedInstance(nullptr);
    EDMaterialDownloader::setSharedInstance(nullptr);
    // The rows made the material manager and its image cache: they go with the benchmark.
    EDMaterialManager::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
  QV::testing::resetDeviceAnswers();
}
BENCHMARK(BM_MaterialRowProgress)->Unit(benchmark::kMillisecond)->Iterations(kReports);

} // namespace

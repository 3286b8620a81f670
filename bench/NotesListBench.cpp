// A tablet notes list of 1 000 mixed notes (course notes and book highlights with notes, some long)
// shown to its first frame: the fetch, the cells' heights, the cells and their highlight labels,
// and the frame drawn. The baseline, in the same run: the same rows read from the annotation
// store's file with plain SQLite and sorted as the list sorts them, their texts measured with
// QTextLayout at the row's width, and the visible rows' texts drawn with a bare QPainter.
// What a process pays once, whoever pays it first (the fonts, the glyph caches, the theme, the
// cells' artwork), is paid by each side before the first repetition: the list of another course
// with a few notes of its own, and the baseline's font laying out and drawing another text. Every
// repetition's first pass still measures all 1 000 texts for the first time.

#include "BenchDevice.h"
#include "BenchMemory.h"
#include "RawSQLite.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Notes/EDNotesDetailListViewController.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialBook.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIWindow.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <benchmark/benchmark.h>

using namespace lumora::bench;

namespace {

constexpr int kNotes = 1000;
constexpr CGFloat kScale = 2;

struct NotesListBench_Store {
  QTemporaryDir dir;
  std::shared_ptr<EDCourseLibrary> library;
  std::shared_ptr<EDEnhancedCourse> course;
  // A course of a few notes with texts of their own, for the warm-up.
  std::shared_ptr<EDEnhancedCourse> warmUpCourse;
  QString annotationsPath;
  bool ok = false;
  NotesListBench_Store() {
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    const auto moc = library->libraryMoc();
    // A course with one book.
    const auto courseWithBook = [&](const QString &courseID, const QString &assetID, const QString &title) {
      auto made = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
      made->setCourseID(courseID);
      auto book = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialBook>(EDMaterialBook::entityName, moc);
      book->setMaterialType(QStringLiteral("book"));
      book->setAssetID(assetID);
      book->setTitle(title);
      book->setCourse(made);
      return made;
    };
    course = courseWithBook(QStringLiteral("c1"), QStringLiteral("book-1"), QStringLiteral("Tides"));
    warmUpCourse = courseWithBook(QStringLiteral("c2"), QStringLiteral("book-2"), QStringLiteral("Reefs"));
    NSErrorPtr error;
    if (!moc->save(&error)) return;
    const auto provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
    const auto store = provider->newManagedObjectContext();
    for (int i = 0; i < kNotes; ++i) {
      const bool highlight = i % 2 == 1;
      auto a = AEAnnotation::insertAnnotationWithAssetID(
          highlight ? QStringLiteral("book-1") : QStringLiteral("c1"),
          highlight ? kAEAnnotationCreatorIdentifierPaginet : kAEAnnotationCreatorIdentifierLumora, {}, store);
      a->setAnnotationType(highlight ? 2 : 1);
      QString text = QStringLiteral("Note %1 on the reading: the tide comes in twice a day").arg(i);
      if (i % 7 == 0) text += QStringLiteral(", and the moon pulls the sea toward it as the earth turns").repeated(4);
      a->setAnnotationNote(text);
      if (highlight) {
        a->setAnnotationSelectedText(QStringLiteral("the sea rose over the flats %1").arg(i));
        a->setAnnotationRepresentativeText(QStringLiteral("At dawn the sea rose over the flats %1 and the birds left.").arg(i));
        a->setAnnotationStyle(1 + i % 5);
      }
      a->setUserModificationDate(NSDate::dateWithTimeIntervalSinceReferenceDate(700000000.0 + i * 60));
    }
    for (int i = 0; i < 4; ++i) {
      const bool highlight = i % 2 == 1;
      auto a = AEAnnotation::insertAnnotationWithAssetID(
          highlight ? QStringLiteral("book-2") : QStringLiteral("c2"),
          highlight ? kAEAnnotationCreatorIdentifierPaginet : kAEAnnotationCreatorIdentifierLumora, {}, store);
      a->setAnnotationType(highlight ? 2 : 1);
      a->setAnnotationNote(QStringLiteral("Coral %1 grows slowly in warm shallow water").arg(i));
      if (highlight) {
        a->setAnnotationSelectedText(QStringLiteral("the reef wall %1").arg(i));
        a->setAnnotationRepresentativeText(QStringLiteral("Below us the reef wall %1 fell away into blue.").arg(i));
        a->setAnnotationStyle(1 + i % 5);
      }
      a->setUserModificationDate(NSDate::dateWithTimeIntervalSinceReferenceDate(690000000.0 + i * 60));
    }
    if (!store->save(&error)) return;
    annotationsPath = RawSQLite::storeFileIn(dir.path(), AEAnnotationProvider::storeName());
    ok = !annotationsPath.isEmpty();
  }
};

void BM_NotesList1000ToFirstFrame(benchmark::State &state) {
  const ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  static NotesListBench_Store store;
  if (!store.ok) {
    state.SkipWithError("the notes could not be stored");
    return;
  }
  const CGRect bounds = CGRectMake(0, 0, 768, 1024);
  QImage frame(int(bounds.size.width * kScale), int(bounds.size.height * kScale), QImage::Format_ARGB32_Premultiplied);
  QImage bare(frame.size(), frame.format());
  const QFont font(QStringLiteral("Helvetica"), 15);
  // The course's notes list shown in the window and its first frame drawn; its number of rows.
  const auto showNotes = [&](UIWindow &window, const std::shared_ptr<EDEnhancedCourse> &course) {
    auto notes = EDNotesDetailViewController::make();
    notes->setCourse(course);
    notes->setNotesType(0);
    window.setRootViewController(notes);
    window.makeKeyAndVisible();
    window.layoutIfNeeded();
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    CACompositor::render(*window.layer(), p, kScale);
    return notes->notesTableViewController()->numberOfRows();
  };
  static const bool warmedUp = [&] {
    auto window = std::make_shared<UIWindow>(bounds);
    showNotes(*window, store.warmUpCourse);
    window->setRootViewController(nullptr);
    QTextLayout layout(QStringLiteral("Coral grows slowly in warm shallow water\nthe reef wall"), font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
      line.setLineWidth(600);
    layout.endLayout();
    bare.fill(Qt::white);
    QPainter p(&bare);
    p.scale(kScale, kScale);
    p.setFont(font);
    p.drawText(QRectF(20, 0, 600, 100), Qt::TextWordWrap, QStringLiteral("Coral grows slowly in warm shallow water"));
    return true;
  }();
  benchmark::DoNotOptimize(warmedUp);
  Cost ours, baseline;
  for (auto _ : state) {
    auto window = std::make_shared<UIWindow>(bounds);
    NSUInteger rows = 0;
    add(ours, measure([&] { rows = showNotes(*window, store.course); }));
    benchmark::DoNotOptimize(frame.constBits());
    std::size_t read = 0;
    add(baseline, measure([&] {
          RawSQLite raw(store.annotationsPath);
          sqlite3_stmt *st = raw.prepare(
              "SELECT ZANNOTATIONNOTE, ZANNOTATIONSELECTEDTEXT, ZFUTUREPROOFING6 FROM ZAEANNOTATION "
              "WHERE ZANNOTATIONDELETED = 0 AND ZANNOTATIONASSETID IN ('c1', 'book-1') AND ZANNOTATIONNOTE IS NOT NULL");
          std::vector<std::pair<double, QString>> notes;
          notes.reserve(kNotes);
          while (st && sqlite3_step(st) == SQLITE_ROW)
            notes.emplace_back(sqlite3_column_double(st, 2),
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) +
                                   u'\n' +
                                   QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
          sqlite3_finalize(st);
          std::stable_sort(notes.begin(), notes.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
          std::vector<qreal> heights;
          heights.reserve(notes.size());
          for (const auto &[when, text] : notes) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            qreal height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
              line.setLineWidth(600);
              height += line.height();
            }
            layout.endLayout();
            heights.push_back(height);
          }
          bare.fill(Qt::white);
          QPainter p(&bare);
          p.scale(kScale, kScale);
          p.setFont(font);
          qreal y = 0;
          for (std::size_t i = 0; i < notes.size() && y < bounds.size.height; ++i) {
            p.drawText(QRectF(20, y, 600, heights[i]), Qt::TextWordWrap, notes[i].second);
            y += heights[i] + 20;
          }
          read = notes.size();
        }));
    benchmark::DoNotOptimize(bare.constBits());
    if (rows != NSUInteger(kNotes) || read != std::size_t(kNotes)) {
      state.SkipWithError(("the list and the baseline disagree: " + std::to_string(rows) + " and " +
                           std::to_string(read)).c_str());
      break;
    }
    window->setRootViewController(nullptr);
  }
  reportCosts(state, ours, "list", baseline, "bare");
}

} // namespace

// Five repetitions for the report: --benchmark_repetitions=5.
BENCHMARK(BM_NotesList1000ToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

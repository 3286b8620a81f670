// The tablet player with its notes pane open over 1 000 audio/video notes of an hour's audio, on
// the fake media backend.
// - Opening to the first frame: the screen made and pushed, the notes fetched, 1 000 markers
//   placed once the duration is known, the pane's list and its cells, and the frame drawn. The
//   baseline, in the same run: the same rows read from the annotation store's file with plain
//   SQLite in time order, their heights measured with QTextLayout at the list's width, and the
//   visible rows and the markers drawn with a bare QPainter.
// - The one-second tick: the labels, the sliders, the nearest-note walk, the selection and the
//   repaint they cause, against a bare QPainter repaint of the same rectangles; the walk is also
//   timed alone.

#include "BenchDevice.h"
#include "BenchMemory.h"
#include "RawSQLite.h"

#include "../tests/app/Controllers/Player/PlayerEngineScope.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Controllers/Player/EDAVNoteListViewController.h"
#include "Controllers/Player/EDAVNoteViewController.h"
#include "Controllers/Player/EDAVNotepadViewController.h"
#include "Controllers/Player/EDAVViewController.h"
#include "Controllers/Player/EDPlayerScreens.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAFrameLoop.h"
#include "Runtime/QVRegisteredHook.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Views/QVCustomSlider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace lumora::bench;

namespace {

constexpr int kNotes = 1000;
constexpr double kDuration = 3600;
constexpr CGFloat kScale = 2;
const QString kAssetID = QStringLiteral("m1");
const NSURL kAudioURL = NSURL::URLWithString(QStringLiteral("https://cdn1.lumora-cdn.test/media/c1-tone.m4a"));

// A note every 3.6 s, every seventh a long one.
struct PlayerNotesBench_Store {
  QTemporaryDir dir;
  QString annotationsPath;
  bool ok = false;
  PlayerNotesBench_Store() {
    platform::setDataDirectory(dir.path());
    // A provider an earlier benchmark loaded keeps that one's (maybe removed) folder.
    AEAnnotationProvider::resetSharedInstanceForTesting();
    const auto provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
    const auto store = provider->newManagedObjectContext();
    for (int i = 0; i < kNotes; ++i) {
      auto a = AEAnnotation::insertAnnotationWithAssetID(kAssetID, kAEAnnotationCreatorIdentifierLumoraAV, {}, store);
      a->setAVTimeStamp(i * kDuration / kNotes + 0.25);
      QString text = QStringLiteral("Note %1: the tide turns at the slack water").arg(i);
      if (i % 7 == 0) text += QStringLiteral(", and the current runs the other way until the next one").repeated(3);
      a->setAnnotationNote(text);
    }
    NSErrorPtr error;
    if (!store->save(&error)) return;
    annotationsPath = RawSQLite::storeFileIn(dir.path(), AEAnnotationProvider::storeName());
    ok = !annotationsPath.isEmpty();
  }
  // Back in the store's folder, the provider reading it: benchmarks run in between may have moved
  // both elsewhere.
  bool use() {
    if (!ok) return false;
    if (platform::dataDirectory() != dir.path()) {
      platform::setDataDirectory(dir.path());
      AEAnnotationProvider::resetSharedInstanceForTesting();
    }
    AEAnnotationProvider::sharedInstance()->loadCoreData();
    return true;
  }
};

PlayerNotesBench_Store &notesStore() {
  static PlayerNotesBench_Store store;
  return store;
}

UIImagePtr PlayerNotesBench_cover() {
  QImage image(400, 200, QImage::Format_ARGB32);
  image.fill(QColor(214, 120, 60));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(image), 1);
}

// Pushes the screen on a stack when it asks to open.
class PlayerNotesBench_Host : public AEAssetViewControllerDelegate {
public:
  void assetViewControllerWillOpen(const UIViewControllerPtr &viewer, bool) override {
    navigation->pushViewControllerAnimated(viewer, false);
  }
  void assetViewControllerRequestClose(const UIViewControllerPtr &) override {
    navigation->popViewControllerAnimated(false);
  }
  UINavigationControllerPtr navigation;
};

// The player's world for one benchmark: the engine on the fake backend, the screens' makers, the
// pane remembered open, a tablet window with an empty stack.
struct PlayerNotesBench_World {
  ScopedDeviceProfile tablet{QStringLiteral("tablet")};
  lumora::test::ScopedPlayerEngine player;
  UIWindowPtr window;
  std::shared_ptr<PlayerNotesBench_Host> host = std::make_shared<PlayerNotesBench_Host>();
  PlayerNotesBench_World() {
    lumora::test::registerPlayerPlugin();
    EDPlayerScreens::install();
    NSUserDefaults::standardUserDefaults()->setBool(true, EDAVShowNotesInNowPlayingKey);
    player.fake().addMedia(kAudioURL, lumora::test::FakeMediaBackend::audio(kDuration));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    host->navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    host->navigation->setNavigationBarHidden(true);
    window->setRootViewController(host->navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  ~PlayerNotesBench_World() {
    window->setRootViewController(nullptr);
    window.reset();
    QVRegisteredHooks::unsetAll();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(EDAVShowNotesInNowPlayingKey);
  }
  // The screen opened with the pane showing, once the item is playable and its markers placed.
  EDAVViewControllerPtr open() {
    auto asset = std::make_shared<AEAsset>(QStringLiteral("audiovideo"), QStringLiteral("a1"), kAudioURL);
    auto screen = EDAVViewController::make(
        asset, {{QStringLiteral("isVideo"), false},
                {QStringLiteral("title"), QStringLiteral("Lecture 1: Tides")},
                {QStringLiteral("assetID"), kAssetID},
                {QStringLiteral("artwork"), QVariant::fromValue(cover)}});
    if (!screen) return nullptr;
    screen->setAssetViewControllerDelegate(host);
    screen->open(false);
    QElapsedTimer waited;
    waited.start();
    while (player.engine->loadState() != QVAVPlayer::LoadPlayable && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    window->layoutIfNeeded();
    return screen;
  }
  // Back to the stack's root, the material still loaded (as the back button leaves it).
  void leave(const EDAVViewControllerPtr &screen) {
    screen->onBack();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    window->layoutIfNeeded();
  }
  void close() {
    player.engine->stop();
    host->navigation->popToRootViewControllerAnimated(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    player.engine->setAssetURL(NSURL());
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    window->layoutIfNeeded();
  }
  UIImagePtr cover = PlayerNotesBench_cover();
};

EDAVNoteListViewControllerPtr PlayerNotesBench_list(const EDAVViewControllerPtr &screen) {
  return screen->noteVC()->notepadVC()->noteListViewController();
}

// The list's row font, as the rows measure their text.
QFont PlayerNotesBench_rowFont() {
  QFont font(QStringLiteral("Helvetica"));
  font.setPixelSize(16);
  return font;
}

void BM_TabletPlayerWith1000NotesToFirstFrame(benchmark::State &state) {
  if (!notesStore().use()) {
    state.SkipWithError("the notes could not be stored");
    return;
  }
  PlayerNotesBench_World world;
  const CGSize size = world.window->bounds().size;
  QImage frame(int(size.width * kScale), int(size.height * kScale), QImage::Format_ARGB32_Premultiplied);
  QImage bare(frame.size(), frame.format());
  const QImage marker = UIImage::imageNamed(QStringLiteral("bookmarker"))->CGImage()->qImage();
  const QFont font = PlayerNotesBench_rowFont();
  // The pane turned on once: the playing material opens again with it showing.
  if (const auto first = world.open()) {
    first->showNotesView(true, false);
    world.leave(first);
  }
  Cost ours, baseline;
  for (auto _ : state) {
    EDAVViewControllerPtr screen;
    add(ours, measure([&] {
          screen = world.open();
          if (!screen) return;
          frame.fill(Qt::transparent);
          QPainter p(&frame);
          CACompositor::render(*world.window->layer(), p, kScale);
        }));
    benchmark::DoNotOptimize(frame.constBits());
    if (!screen || !screen->showingNoteView()) {
      state.SkipWithError("the player did not open with its notes pane");
      break;
    }
    const auto list = PlayerNotesBench_list(screen);
    const std::size_t markers = screen->bookMarks().size(), rows = list->numberOfRows(),
                      cells = list->tableView()->visibleCells().size();
    const CGFloat listWidth = list->tableView()->bounds().size.width;
    const CGRect track =
        screen->scrubberSliderThumb()->convertRectToView(screen->scrubberSliderThumb()->bounds(), world.window);

    std::size_t read = 0;
    add(baseline, measure([&] {
          RawSQLite raw(notesStore().annotationsPath);
          sqlite3_stmt *st = raw.prepare("SELECT ZPLLOCATIONRANGESTART, ZANNOTATIONNOTE FROM ZAEANNOTATION "
                                         "WHERE ZANNOTATIONASSETID = ? AND ZANNOTATIONDELETED = 0 "
                                         "ORDER BY ZPLLOCATIONRANGESTART");
          RawSQLite::bindText(st, 1, kAssetID);
          std::vector<std::pair<double, QString>> notes;
          notes.reserve(kNotes);
          while (st && sqlite3_step(st) == SQLITE_ROW)
            notes.emplace_back(sqlite3_column_double(st, 0) / 1000,
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
          sqlite3_finalize(st);
          std::vector<qreal> heights;
          heights.reserve(notes.size());
          for (const auto &[seconds, text] : notes) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            qreal height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
              line.setLineWidth(listWidth - 30);
              height += std::max<qreal>(30, line.height());
            }
            layout.endLayout();
            heights.push_back(std::ceil(height) + 112);
          }
          bare.fill(Qt::white);
          QPainter p(&bare);
          p.scale(kScale, kScale);
          p.setFont(font);
          qreal y = 44;
          for (std::size_t i = 0; i < notes.size() && y < size.height; ++i) {
            p.drawText(QRectF(15, y + 8, 100, 20), QString::number(notes[i].first, 'f', 0));
            p.drawText(QRectF(15, y + 100, listWidth - 30, heights[i] - 112), Qt::TextWordWrap, notes[i].second);
            y += heights[i];
          }
          for (const auto &[seconds, text] : notes)
            p.drawImage(QPointF(track.origin.x + track.size.width * seconds / kDuration, track.origin.y), marker);
          read = notes.size();
        }));
    benchmark::DoNotOptimize(bare.constBits());
    world.leave(screen);
    if (markers != std::size_t(kNotes) || rows != std::size_t(kNotes) || read != std::size_t(kNotes) || cells == 0) {
      state.SkipWithError(("markers, rows, baseline rows, cells: " + std::to_string(markers) + ", " +
                           std::to_string(rows) + ", " + std::to_string(read) + ", " + std::to_string(cells))
                              .c_str());
      break;
    }
  }
  world.close();
  reportCosts(state, ours, "player", baseline, "bare");
}

// The window's layers painted into pixels of their own, as the host window paints its frame:
// where only some layers' contents changed, only there.
class PlayerNotesBench_Screen : public platform::CAFrameScreen {
public:
  explicit PlayerNotesBench_Screen(UIWindowPtr window) : m_window(std::move(window)) {}
  std::vector<CALayerPtr> frameRoots() const override { return {m_window->layer()}; }
  QSize framePixelSize() const override {
    const CGSize s = m_window->bounds().size;
    return QSize(int(s.width * kScale), int(s.height * kScale));
  }
  CGFloat frameScale() const override { return kScale; }
  bool isPresenting() const override { return true; }
  void presentFrame() override {}
  bool presentsInPlace() const override { return true; }

private:
  UIWindowPtr m_window;
};

void BM_TabletPlayerWith1000NotesOneSecondTick(benchmark::State &state) {
  if (!notesStore().use()) {
    state.SkipWithError("the notes could not be stored");
    return;
  }
  PlayerNotesBench_World world;
  const auto screen = world.open();
  if (screen) screen->showNotesView(true, false);
  if (!screen || !screen->showingNoteView()) {
    state.SkipWithError("the player did not open with its notes pane");
    return;
  }
  const auto list = PlayerNotesBench_list(screen);
  const auto &engine = world.player.engine;
  engine->pause();
  PlayerNotesBench_Screen paint(world.window);
  // Opaque, as the window's backing store: it keeps what was painted, so a frame paints only where
  // it changed.
  QImage pixels(paint.framePixelSize(), QImage::Format_RGB32);
  paint.renderInto(pixels);
  QImage bare(pixels.size(), pixels.format());
  bare.fill(Qt::white);
  const QFont font = PlayerNotesBench_rowFont();
  const UIViewPtr root = world.window;
  const auto inWindow = [&](const UIViewPtr &v) { return v->convertRectToView(v->bounds(), root); };
  const auto qrect = [](const CGRect &r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); };

  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  double ours = 0, base = 0, walk = 0, work = 0, damagedArea = 0;
  // Apart for the ticks that move the selection and those that do not.
  double selectingOurs = 0, selectingBase = 0, stillOurs = 0, stillBase = 0;
  // From the middle of the hour, where the walk goes through half of the notes.
  double t = kDuration / 2;
  NSInteger lastRow = -1, selections = 0;
  for (auto _ : state) {
    t += 1;
    engine->setCurrentTime(t);
    QElapsedTimer waited;
    waited.start();
    while (std::abs(engine->currentTime() - t) > 0.01 && waited.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Lets the last tick's scroll finish, so each tick starts from a still frame.
    for (int i = 0; i < 30; ++i) platform::runFrame();
    paint.renderInto(pixels);

    const auto t0 = Clock::now();
    screen->updateTime();
    const auto tu = Clock::now();
    const std::optional<QRegion> damage = paint.presentedDamage(&pixels);
    paint.renderInto(pixels);
    const auto t1 = Clock::now();
    work += seconds(t0, tu);
    benchmark::DoNotOptimize(pixels.constBits());
    const QRegion region = damage ? *damage : QRegion(pixels.rect());
    for (const QRect &r : region)
      damagedArea += double(r.width()) * r.height() / (double(pixels.width()) * pixels.height());

    // The baseline: that region painted again from what the views hold.
    const auto t2 = Clock::now();
    {
      QPainter p(&bare);
      p.setClipRegion(region);
      for (const QRect &r : region)
        p.fillRect(r, Qt::white);
      p.scale(kScale, kScale);
      p.setFont(font);
      for (const UILabelPtr &label : {screen->labelTimeElapsed(), screen->labelTimeLeft()})
        p.drawText(qrect(inWindow(label)), Qt::AlignCenter, label->text());
      for (const QVCustomSliderPtr &slider : {screen->scrubberSlider(), screen->progressSlider()}) {
        const QRectF r = qrect(inWindow(slider));
        const double f = slider->maximumValue() > 0 ? slider->value() / slider->maximumValue() : 0;
        p.fillRect(QRectF(r.x(), r.center().y() - 1.5, r.width() * f, 3), QColor(255, 255, 255));
        p.fillRect(QRectF(r.x() + r.width() * f, r.center().y() - 1.5, r.width() * (1 - f), 3), QColor(0, 0, 0, 110));
      }
      for (const UITableViewCellPtr &cell : list->tableView()->visibleCells()) {
        const QRectF r = qrect(inWindow(cell));
        if (!region.intersects(QRectF(r.topLeft() * kScale, r.size() * kScale).toAlignedRect())) continue;
        p.fillRect(r, cell->isSelected() ? QColor(217, 217, 217) : QColor(Qt::white));
        if (const auto row = std::dynamic_pointer_cast<EDAVNoteCell>(cell)) {
          p.drawText(qrect(inWindow(row->dateLabel())), Qt::AlignLeft, row->dateLabel()->text());
          p.drawText(qrect(inWindow(row->body())), Qt::TextWordWrap, row->body()->text());
        }
      }
    }
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(bare.constBits());

    const auto t4 = Clock::now();
    const NSInteger row = list->nearestRowForTime(t);
    const auto t5 = Clock::now();
    benchmark::DoNotOptimize(row);
    const bool selecting = row != lastRow;
    if (selecting) ++selections;
    lastRow = row;
    ours += seconds(t0, t1);
    base += seconds(t2, t3);
    (selecting ? selectingOurs : stillOurs) += seconds(t0, t1);
    (selecting ? selectingBase : stillBase) += seconds(t2, t3);
    walk += seconds(t4, t5);
  }
  const auto selected = list->tableView()->indexPathForSelectedRow();
  if (!selected || selected->row() != lastRow) state.SkipWithError("the tick did not select the nearest note");
  const double n = double(state.iterations());
  state.counters["tick_ms"] = ours * 1e3 / n;
  state.counters["bare_qpainter_ms"] = base * 1e3 / n;
  state.counters["ratio"] = base > 0 ? ours / base : 0;
  state.counters["walk_ms"] = walk * 1e3 / n;
  state.counters["walk_share"] = ours > 0 ? walk / ours : 0;
  state.counters["damaged_fraction"] = damagedArea / n;
  state.counters["selection_changes"] = double(selections);
  if (selections > 0) {
    state.counters["selecting_tick_ms"] = selectingOurs * 1e3 / double(selections);
    state.counters["selecting_bare_ms"] = selectingBase * 1e3 / double(selections);
  }
  if (n > double(selections)) {
    state.counters["still_tick_ms"] = stillOurs * 1e3 / (n - double(selections));
    state.counters["still_bare_ms"] = stillBase * 1e3 / (n - double(selections));
  }
  // The tick's own work before the repaint: labels, sliders, walk, selection.
  state.counters["update_ms"] = work * 1e3 / n;
  world.close();
}

} // namespace

// Five repetitions for the report: --benchmark_repetitions=5.
BENCHMARK(BM_TabletPlayerWith1000NotesToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TabletPlayerWith1000NotesOneSecondTick)->Unit(benchmark::kMillisecond)->Iterations(60);

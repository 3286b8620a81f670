// A fast fling through a 1 000-row list of material thumbnails, each row an async image view over
// the materials image cache, against the same list whose rows show the same keys' pictures
// straight from bare cache lookups. Each frame moves the list 40 points (a fling of 2 400 points a
// second) and lays it out; the cache holds every thumbnail in memory, as after the first screen.
// Reported: the ratio of the whole flings and the 99th-percentile frame of each.

#include "Shell/Views/EDAsyncImageView.h"

#include "Model/EDCourseStoreModel.h"
#include "Model/EDMaterial.h"
#include "Sync/EDMaterialManager.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr NSInteger kRows = 1000;
constexpr CGFloat kRowHeight = 60, kStep = 40;

struct Thumbnails {
  Thumbnails() {
    cache = QVImageCache::initWithIdentifier(QStringLiteral("bench-thumbnails"), dir.path(), 64u << 20);
    const auto entity = EDCourseStoreModel()->entityNamed(EDMaterial::entityName);
    for (NSInteger i = 0; i < kRows; ++i) {
      ids.push_back(std::make_shared<NSManagedObjectID>(entity, QStringLiteral("bench"), std::int64_t(i + 1)));
      keys.push_back(EDMaterialManager::imageKeyForMaterialObjectID(ids.back()));
      QImage pixels(120, 120, QImage::Format_ARGB32);
      pixels.fill(QColor::fromHsv(int(i % 360), 200, 220));
      cache->setImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 2), keys.back(),
                      QStringLiteral("image/png"), false);
    }
    QImage grey(4, 4, QImage::Format_ARGB32);
    grey.fill(Qt::gray);
    placeholder = UIImage::imageWithCGImage(std::make_shared<CGImage>(grey));
  }
  QTemporaryDir dir;
  QVImageCachePtr cache;
  std::vector<NSManagedObjectIDPtr> ids;
  std::vector<QString> keys;
  UIImagePtr placeholder;
};

// Rows of either kind: an async image view given the material, or a plain image view given the
// picture the cache answers for the same key.
class ThumbnailRows : public UITableViewDataSource {
public:
  ThumbnailRows(const Thumbnails &t, bool async) : thumbnails(t), async(async) {}
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return kRows; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("thumb"));
    if (!cell) {
      cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("thumb"));
      UIImageViewPtr view = async ? std::make_shared<EDAsyncImageView>(CGRectMake(10, 0, 60, 60))
                                  : std::make_shared<UIImageView>(CGRectMake(10, 0, 60, 60));
      view->setTag(7);
      if (async) std::static_pointer_cast<EDAsyncImageView>(view)->setImageCache(thumbnails.cache);
      cell->contentView()->addSubview(view);
    }
    const auto view = std::static_pointer_cast<UIImageView>(cell->contentView()->viewWithTag(7));
    const size_t row = size_t(path.row());
    if (async)
      std::static_pointer_cast<EDAsyncImageView>(view)->setMaterialIDUrlPlaceholderImage(thumbnails.ids[row], {},
                                                                                          thumbnails.placeholder);
    else
      view->setImage(thumbnails.cache->imageForKey(thumbnails.keys[row]));
    return cell;
  }
  const Thumbnails &thumbnails;
  bool async;
};

struct Fling {
  double total = 0;
  std::vector<double> frames;
  double p99() {
    std::sort(frames.begin(), frames.end());
    return frames.empty() ? 0 : frames[std::min(frames.size() - 1, size_t(double(frames.size()) * 0.99))];
  }
};

void fling(const UITableViewPtr &table, Fling &out) {
  table->setContentOffset({0, 0});
  table->layoutIfNeeded();
  const CGFloat last = table->maximumContentOffset().y;
  for (CGFloat y = kStep; y <= last; y += kStep) {
    const auto t0 = Clock::now();
    table->setContentOffset({0, y});
    table->layoutIfNeeded();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    out.total += seconds;
    out.frames.push_back(seconds);
  }
}

void BM_FlingThroughMaterialThumbnails(benchmark::State &state) {
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone")));
  auto manager = std::make_shared<EDMaterialManager>();
  EDMaterialManager::setSharedInstance(manager);
  Thumbnails thumbnails;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  UITableViewPtr tables[2];
  std::shared_ptr<ThumbnailRows> rows[2];
  for (int i = 0; i < 2; ++i) {
    rows[i] = std::make_shared<ThumbnailRows>(thumbnails, i == 1);
    tables[i] = std::make_shared<UITableView>(window->bounds());
    tables[i]->setRowHeight(kRowHeight);
    tables[i]->setDataSource(rows[i]);
    window->addSubview(tables[i]);
    tables[i]->layoutIfNeeded();
  }
  Fling bare, ours;
  for (auto _ : state) {
    fling(tables[0], bare);
    fling(tables[1], ours);
  }
  const auto shown = std::static_pointer_cast<UIImageView>(tables[1]->visibleCells().front()->contentView()->viewWithTag(7));
  if (!shown->image() || shown->image() == thumbnails.placeholder) state.SkipWithError("no thumbnail on screen");
  state.counters["bare_ms_per_fling"] = bare.total * 1e3 / double(state.iterations());
  state.counters["ms_per_fling"] = ours.total * 1e3 / double(state.iterations());
  state.counters["ratio"] = bare.total > 0 ? ours.total / bare.total : 0;
  state.counters["bare_p99_frame_us"] = bare.p99() * 1e6;
  state.counters["p99_frame_us"] = ours.p99() * 1e6;
  EDMaterialManager::setSharedInstance(nullptr);
}
BENCHMARK(BM_FlingThroughMaterialThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

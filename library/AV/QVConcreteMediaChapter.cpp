#include "AV/QVConcreteMediaChapter.h"

namespace {
CMTime QVConcreteMediaChapter_time(double seconds) { return CMTimeMakeWithSeconds(seconds, 1000); }
} // namespace

std::shared_ptr<QVConcreteMediaChapter> QVConcreteMediaChapter::timeChapter(const QString &title, double mediaStart,
                                                                            double assetStart, double duration,
                                                                            const NSURL &assetURL) {
  auto chapter = std::make_shared<QVConcreteMediaChapter>();
  chapter->setTitle(title);
  chapter->setMediaTimeRange(
      CMTimeRangeMake(QVConcreteMediaChapter_time(mediaStart), QVConcreteMediaChapter_time(duration)));
  chapter->setAssetTimeRange(
      CMTimeRangeMake(QVConcreteMediaChapter_time(assetStart), QVConcreteMediaChapter_time(duration)));
  chapter->setAssetURL(assetURL);
  return chapter;
}

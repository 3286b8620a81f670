#include "MPNowPlayingInfoCenter.h"

const std::shared_ptr<MPNowPlayingInfoCenter> &MPNowPlayingInfoCenter::defaultCenter() {
  static const auto center = std::make_shared<MPNowPlayingInfoCenter>();
  return center;
}

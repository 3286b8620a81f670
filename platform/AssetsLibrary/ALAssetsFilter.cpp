#include "ALAssetsFilter.h"

ALAssetsFilterPtr ALAssetsFilter::allPhotos() {
  static const auto filter = std::make_shared<ALAssetsFilter>(Kind::Photos);
  return filter;
}

ALAssetsFilterPtr ALAssetsFilter::allVideos() {
  static const auto filter = std::make_shared<ALAssetsFilter>(Kind::Videos);
  return filter;
}

ALAssetsFilterPtr ALAssetsFilter::allAssets() {
  static const auto filter = std::make_shared<ALAssetsFilter>(Kind::All);
  return filter;
}

#pragma once
// Which assets a group shows: photos, videos or both.

#include <memory>

class ALAssetsFilter;
using ALAssetsFilterPtr = std::shared_ptr<ALAssetsFilter>;

class ALAssetsFilter {
public:
  enum class Kind { Photos, Videos, All };

  static ALAssetsFilterPtr allPhotos();
  static ALAssetsFilterPtr allVideos();
  static ALAssetsFilterPtr allAssets();

  Kind kind() const { return m_kind; }

  explicit ALAssetsFilter(Kind kind) : m_kind(kind) {}

private:
  Kind m_kind;
};

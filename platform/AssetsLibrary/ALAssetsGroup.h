#pragma once
// An album of the photo library: one folder of "Media/DCIM/" with the photos and videos found
// in it when the library listed it. "100APPLE" is the saved-photos album.

#include "AssetsLibrary/ALAsset.h"
#include "AssetsLibrary/ALAssetsFilter.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

using ALAssetsGroupType = unsigned int;
inline constexpr ALAssetsGroupType ALAssetsGroupLibrary = 1u << 0;
inline constexpr ALAssetsGroupType ALAssetsGroupAlbum = 1u << 1;
inline constexpr ALAssetsGroupType ALAssetsGroupEvent = 1u << 2;
inline constexpr ALAssetsGroupType ALAssetsGroupFaces = 1u << 3;
inline constexpr ALAssetsGroupType ALAssetsGroupSavedPhotos = 1u << 4;
inline constexpr ALAssetsGroupType ALAssetsGroupPhotoStream = 1u << 5;
inline constexpr ALAssetsGroupType ALAssetsGroupAll = 0xFFFFFFFFu;

inline const QString ALAssetsGroupPropertyName = QStringLiteral("ALAssetsGroupPropertyName");
inline const QString ALAssetsGroupPropertyType = QStringLiteral("ALAssetsGroupPropertyType");
inline const QString ALAssetsGroupPropertyPersistentID = QStringLiteral("ALAssetsGroupPropertyPersistentID");

// The folder of the saved-photos album, under the assets folder.
inline const QString ALAssetsSavedPhotosFolder = QStringLiteral("100APPLE");

class ALAssetsGroup;
using ALAssetsGroupPtr = std::shared_ptr<ALAssetsGroup>;

class ALAssetsGroup {
public:
  // `assets` in the folder's name order.
  ALAssetsGroup(QString folderName, std::vector<ALAssetPtr> assets);

  // The name, type (a number) or persistent identifier (the folder name); an invalid value else.
  QVariant valueForProperty(const QString &property) const;
  // Later counts and enumerations show only the filter's kind; all assets until set.
  void setAssetsFilter(const ALAssetsFilterPtr &filter);
  long numberOfAssets() const;
  // The first shown asset's thumbnail; nil when none is shown.
  UIImagePtr posterImage() const;
  // Each shown asset with its index, then once with nil and -1; `stop` ends it early (no nil call).
  using EnumerationBlock = std::function<void(const ALAssetPtr &asset, long index, bool *stop)>;
  void enumerateAssetsUsingBlock(const EnumerationBlock &block) const;

private:
  std::vector<ALAssetPtr> shownAssets() const;

  QString m_name;
  std::vector<ALAssetPtr> m_assets;
  ALAssetsFilterPtr m_filter;
};

#pragma once
// A photo or video of the photo library: its URL and its default representation (the file).

#include "AssetsLibrary/ALAssetRepresentation.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

// The kinds of asset (ALAssetPropertyType), compared by value.
inline const QString ALAssetTypePhoto = QStringLiteral("ALAssetTypePhoto");
inline const QString ALAssetTypeVideo = QStringLiteral("ALAssetTypeVideo");
inline const QString ALAssetTypeUnknown = QStringLiteral("ALAssetTypeUnknown");

class ALAsset;
using ALAssetPtr = std::shared_ptr<ALAsset>;

class ALAsset {
public:
  ALAsset(NSURL url, const QString &path);

  const NSURL &assetURL() const { return m_url; }
  // The same representation every time, so that its open file serves every read.
  ALAssetRepresentationPtr defaultRepresentation() const { return m_representation; }

private:
  NSURL m_url;
  ALAssetRepresentationPtr m_representation;
};

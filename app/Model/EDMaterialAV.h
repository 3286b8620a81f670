#pragma once
// An audio or video material: its length, the resume position carried in its cloud record, and
// an asset ID that is always filled so its notes have one.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialAV : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialAV");

  ED_ATTRIBUTE(double, duration, Duration);
  ED_ATTRIBUTE_GETTER(double, bookmarkTime);
  // Stamps the cloud record.
  ED_ATTRIBUTE_SETTER(double, bookmarkTime, BookmarkTime);

  bool isVideo() const { return materialType() == QLatin1String("video"); }
  // Streams when it has a stream URL and may be used on this device.
  bool isStreamable() const override { return !streamURL().isNull() && canUtilize(); }
  QString defaultThumbnailName() const override;
  // The duration through the localized duration formats (whole seconds); nil without a duration.
  QString durationString() const;
  // durationString.
  QString noteworthyMetadataInfo() const override;
  // The stored value, else the decimal store ID, else the material ID; a computed one is stored.
  QString assetID() const override;

  void didChangeValueForKey(const QString &key) override;
  QVariantMap cloudSyncDictionaryRepresentation() const override;
  void cloudSyncDeserializeFromDictionary(const QVariantMap &record) override;
};

using EDMaterialAVPtr = std::shared_ptr<EDMaterialAV>;

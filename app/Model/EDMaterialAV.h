#pragma once
// An audio or video material.

#include "Model/EDMaterial.h"

#include <memory>
#include <vector>

class EDMaterialAV : public EDMaterial {
public:
  static inline const QString entityName = QStringLiteral("EDMaterialAV");

  double duration() const { return doubleForKey(QStringLiteral("duration")); }
  void setDuration(double v) { setValue(v, QStringLiteral("duration")); }
  double bookmarkTime() const { return doubleForKey(QStringLiteral("bookmarkTime")); }
  void setBookmarkTime(double v) { setValue(v, QStringLiteral("bookmarkTime")); }

  // Streams when it has a stream URL and may be used on this device.
  bool isStreamable() const override { return !streamURL().isNull() && canUtilize(); }
};

using EDMaterialAVPtr = std::shared_ptr<EDMaterialAV>;

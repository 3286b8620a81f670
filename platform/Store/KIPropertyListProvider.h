#pragma once
// Turns a store answer into its output: a property-list dictionary of at most 4 MiB. Anything
// else is an error. The store's footer, dialog and download handling is not part of this
// platform; asking for it is logged once.

#include "Foundation/NSError.h"

#include <QByteArray>
#include <QVariantMap>

#include <optional>

class KIPropertyListProvider {
public:
  virtual ~KIPropertyListProvider() = default;

  static constexpr qint64 kMaximumOutputBytes = 4 << 20;

  void setShouldPostFooterSectionChanged(bool post);
  void setShouldProcessDialogs(bool process);
  void setShouldTriggerDownloads(bool trigger);

  [[nodiscard]] virtual std::optional<QVariantMap> parseData(const QByteArray &data, NSErrorPtr *error) const;
};

#pragma once
// The substitute URL bag: one property-list dictionary at the bag URL, fetched on the store
// thread. The loads that arrive while a fetch runs wait for it, so a refresh of many keys costs one
// fetch. The document is cached only once it parsed as a dictionary, until the seconds of its
// "ttl" entry (an hour without one) have passed; a fetch that fails or brings anything else leaves
// the cached bag in place and answers from it.

#include "Foundation/NSDate.h"
#include "Store/KSURLBag.h"

#include <QVariantMap>

#include <optional>
#include <vector>

class KSRemoteURLBag final : public KSURLBag, public std::enable_shared_from_this<KSRemoteURLBag> {
public:
  void loadValueForKey(const QString &key, Completion completion) override;

  // The largest bag document taken.
  static constexpr qint64 kMaximumDocumentBytes = 4 << 20;

private:
  void fetch();
  void fetched(const QByteArray &body, const NSErrorPtr &error);
  void answer(const QString &key, const Completion &completion) const;

  // Touched on the store thread only.
  std::optional<QVariantMap> m_values;
  NSDate m_expires;
  bool m_fetching = false;
  std::vector<std::pair<QString, Completion>> m_waiting;
};

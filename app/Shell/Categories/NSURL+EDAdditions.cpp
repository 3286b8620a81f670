#include "NSURL+EDAdditions.h"

#include "Foundation/NSNull.h"
#include "Foundation/NSURLComponents.h"

namespace ED {

std::optional<QVariantMap> queryParametersDictionary(const NSURL &url) {
  const auto components = NSURLComponents::componentsWithURL(url, false);
  if (!components) return std::nullopt;
  const QString query = components->query();
  if (query.isEmpty()) return std::nullopt;
  QVariantMap dictionary;
  for (const QString &part : query.split(QLatin1Char('&'))) {
    const QStringList pieces = part.split(QLatin1Char('='));
    dictionary.insert(pieces.value(0), pieces.size() >= 2 ? QVariant(pieces[1]) : NSNull::null());
  }
  return dictionary;
}

} // namespace ED

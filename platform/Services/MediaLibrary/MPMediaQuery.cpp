#include "Services/MediaLibrary/MPMediaQuery.h"

#include "Services/MediaLibrary/MPMediaLibrary.h"

#include <algorithm>

std::shared_ptr<MPMediaPropertyPredicate> MPMediaPropertyPredicate::predicateWithValue(const QVariant &value,
                                                                                       const QString &property) {
  return std::make_shared<MPMediaPropertyPredicate>(value, property);
}

MPMediaQuery::MPMediaQuery() : m_library(MPMediaLibrary::defaultMediaLibrary()) {}

MPMediaQuery::MPMediaQuery(std::shared_ptr<MPMediaLibrary> library) : m_library(std::move(library)) {}

void MPMediaQuery::addFilterPredicate(const MPMediaPropertyPredicatePtr &predicate) {
  if (predicate) m_filters.push_back(predicate);
}

void MPMediaQuery::removeFilterPredicate(const MPMediaPropertyPredicatePtr &predicate) {
  std::erase(m_filters, predicate);
}

std::vector<MPMediaItemPtr> MPMediaQuery::items(NSErrorPtr *error) const {
  if (error) *error = nullptr;
  if (!m_library) {
    if (error)
      *error = NSError::errorWithDomain(MPErrorDomain, MPErrorUnknown,
                                        {{NSLocalizedDescriptionKey, QStringLiteral("There is no media library.")}});
    return {};
  }
  return m_library->itemsMatching(m_filters, error);
}

std::vector<MPMediaItemCollectionPtr> MPMediaQuery::collections(NSErrorPtr *error) const {
  std::vector<quint64> order;
  std::vector<std::vector<MPMediaItemPtr>> groups;
  for (const auto &item : items(error)) {
    const quint64 album = item->valueForProperty(MPMediaItemPropertyAlbumPersistentID).toULongLong();
    const auto at = std::find(order.begin(), order.end(), album);
    if (at == order.end()) {
      order.push_back(album);
      groups.push_back({item});
    } else {
      groups[std::size_t(at - order.begin())].push_back(item);
    }
  }
  std::vector<MPMediaItemCollectionPtr> collections;
  collections.reserve(groups.size());
  for (auto &group : groups)
    collections.push_back(std::make_shared<MPMediaItemCollection>(std::move(group)));
  return collections;
}

#pragma once
// A query of the device media library: equality filters that may be added and removed between
// runs of the same query, and an optional grouping by album. A filter on the media type matches
// an item whose type has any bit of the filter's value.

#include "Foundation/NSError.h"
#include "Services/MediaLibrary/MPMediaItem.h"

#include <memory>
#include <vector>

enum MPMediaPredicateComparison { MPMediaPredicateComparisonEqualTo = 0 };

class MPMediaPropertyPredicate {
public:
  static std::shared_ptr<MPMediaPropertyPredicate> predicateWithValue(const QVariant &value, const QString &property);
  MPMediaPropertyPredicate(QVariant value, QString property)
      : m_value(std::move(value)), m_property(std::move(property)) {}
  const QVariant &value() const { return m_value; }
  const QString &property() const { return m_property; }
  MPMediaPredicateComparison comparisonType() const { return MPMediaPredicateComparisonEqualTo; }

private:
  QVariant m_value;
  QString m_property;
};
using MPMediaPropertyPredicatePtr = std::shared_ptr<MPMediaPropertyPredicate>;

enum MPMediaGrouping { MPMediaGroupingTitle = 0, MPMediaGroupingAlbum = 1 };

class MPMediaQuery {
public:
  // A query of the default media library.
  MPMediaQuery();
  explicit MPMediaQuery(std::shared_ptr<MPMediaLibrary> library);

  void addFilterPredicate(const MPMediaPropertyPredicatePtr &predicate);
  // Removes that very predicate object (one added earlier).
  void removeFilterPredicate(const MPMediaPropertyPredicatePtr &predicate);
  const std::vector<MPMediaPropertyPredicatePtr> &filterPredicates() const { return m_filters; }

  MPMediaGrouping groupingType() const { return m_grouping; }
  void setGroupingType(MPMediaGrouping grouping) { m_grouping = grouping; }

  // Read anew at every call, in the order the items entered the library. A library that cannot
  // answer gives none and sets `error` (when given): a caller that acts on what is missing checks it.
  std::vector<MPMediaItemPtr> items(NSErrorPtr *error = nullptr) const;
  // One collection per album, in the order of each album's first item.
  std::vector<MPMediaItemCollectionPtr> collections(NSErrorPtr *error = nullptr) const;

private:
  std::shared_ptr<MPMediaLibrary> m_library;
  std::vector<MPMediaPropertyPredicatePtr> m_filters;
  MPMediaGrouping m_grouping = MPMediaGroupingTitle;
};
using MPMediaQueryPtr = std::shared_ptr<MPMediaQuery>;

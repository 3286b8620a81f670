#pragma once
// A parsed podcast feed: channel fields and its items in document order. Null strings are unset.

#include "Networking/QVPodcastFeedItem.h"

#include <vector>

class QVPodcastFeed;
using QVPodcastFeedPtr = std::shared_ptr<QVPodcastFeed>;

class QVPodcastFeed {
public:
  const QString &feedDescription() const { return m_feedDescription; }
  void setFeedDescription(const QString &v) { m_feedDescription = v; }
  const QString &author() const { return m_author; }
  void setAuthor(const QString &v) { m_author = v; }
  const QString &category() const { return m_category; }
  void setCategory(const QString &v) { m_category = v; }
  const QString &imageURL() const { return m_imageURL; }
  void setImageURL(const QString &v) { m_imageURL = v; }
  std::vector<QVPodcastFeedItemPtr> &items() { return m_items; }
  const std::vector<QVPodcastFeedItemPtr> &items() const { return m_items; }
  const QString &provider() const { return m_provider; }
  void setProvider(const QString &v) { m_provider = v; }
  const QString &updatedFeedURL() const { return m_updatedFeedURL; }
  void setUpdatedFeedURL(const QString &v) { m_updatedFeedURL = v; }
  const QString &title() const { return m_title; }
  void setTitle(const QString &v) { m_title = v; }
  bool isExplicit() const { return m_explicit; }
  void setExplicit(bool v) { m_explicit = v; }
  const QString &globalImageURL() const { return m_globalImageURL; }
  void setGlobalImageURL(const QString &v) { m_globalImageURL = v; }

private:
  QString m_feedDescription;
  QString m_author;
  QString m_category;
  QString m_imageURL;
  std::vector<QVPodcastFeedItemPtr> m_items;
  QString m_provider;
  QString m_updatedFeedURL;
  QString m_title;
  bool m_explicit = false;
  QString m_globalImageURL;
};

#pragma once
// One episode of a podcast feed. Null strings are unset fields.

#include "Foundation/NSDate.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QVPodcastFeedItem;
using QVPodcastFeedItemPtr = std::shared_ptr<QVPodcastFeedItem>;

class QVPodcastFeedItem {
public:
  const QString &author() const { return m_author; }
  void setAuthor(const QString &v) { m_author = v; }
  std::uint64_t byteSize() const { return m_byteSize; }
  void setByteSize(std::uint64_t v) { m_byteSize = v; }
  const QString &category() const { return m_category; }
  void setCategory(const QString &v) { m_category = v; }
  double duration() const { return m_duration; }
  void setDuration(double v) { m_duration = v; }
  const QString &enclosureParameterString() const { return m_enclosureParameterString; }
  void setEnclosureParameterString(const QString &v) { m_enclosureParameterString = v; }
  const QString &enclosureURL() const { return m_enclosureURL; }
  void setEnclosureURL(const QString &v) { m_enclosureURL = v; }
  bool isExplicit() const { return m_explicit; }
  void setExplicit(bool v) { m_explicit = v; }
  const QString &guid() const { return m_guid; }
  void setGuid(const QString &v) { m_guid = v; }
  const QString &itemDescription() const { return m_itemDescription; }
  void setItemDescription(const QString &v) { m_itemDescription = v; }
  const QString &itemDescriptionSourceElement() const { return m_itemDescriptionSourceElement; }
  void setItemDescriptionSourceElement(const QString &v) { m_itemDescriptionSourceElement = v; }
  const QString &mimeType() const { return m_mimeType; }
  void setMimeType(const QString &v) { m_mimeType = v; }
  const std::optional<NSDate> &pubDate() const { return m_pubDate; }
  void setPubDate(const std::optional<NSDate> &v) { m_pubDate = v; }
  const QString &title() const { return m_title; }
  void setTitle(const QString &v) { m_title = v; }
  std::uint32_t trackNum() const { return m_trackNum; }
  void setTrackNum(std::uint32_t v) { m_trackNum = v; }
  const QString &uti() const { return m_uti; }
  void setUti(const QString &v) { m_uti = v; }

  // "<QVPodcastFeedItem: 0x…> Title: … GUID: … MIME: …" for logs.
  QString description() const;

private:
  QString m_author;
  std::uint64_t m_byteSize = 0;
  QString m_category;
  double m_duration = 0;
  QString m_enclosureParameterString;
  QString m_enclosureURL;
  bool m_explicit = false;
  QString m_guid;
  QString m_itemDescription;
  QString m_itemDescriptionSourceElement;
  QString m_mimeType;
  std::optional<NSDate> m_pubDate;
  QString m_title;
  std::uint32_t m_trackNum = 0;
  QString m_uti;
};

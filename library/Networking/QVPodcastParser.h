#pragma once
// Reads an RSS 2.0 (with the store's podcast namespace and the content module) or Atom podcast
// feed into a QVPodcastFeed, event by event, without building a document tree. A parser serves
// one document.

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSError.h"
#include "Networking/QVPodcastFeed.h"
#include "Runtime/QVFactoryToken.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

inline const QString QVPodcastAtomNamespace = QStringLiteral("http://www.w3.org/2005/Atom");

class NSURL;

class QVPodcastParser : public std::enable_shared_from_this<QVPodcastParser> {
  using Token = QVFactoryToken<QVPodcastParser>;

public:
  using Attributes = QVariantMap;
  using Completion = std::function<void(const QVPodcastFeedPtr &feed)>;

  static std::shared_ptr<QVPodcastParser> make() { return std::make_shared<QVPodcastParser>(Token{}); }
  explicit QVPodcastParser(Token);

  // Parses on the calling thread; the feed holds what was read also when the reader stopped on an
  // error (then in parseError()).
  QVPodcastFeedPtr parseWithData(const QByteArray &feedData);
  // Starts a new feed and parses the document as it downloads, on the main operation queue's
  // stream operation; returns at once. The completion gets the feed on a secondary thread. The
  // parser must be held by a shared pointer; the download keeps it alive until the completion.
  void parseStreamFromURL(const NSURL &url, Completion completion);

  static bool isCorvaneNamespace(const QString &namespaceURI);
  static bool isContentNamespace(const QString &namespaceURI);
  static QString UTIByExtension(const QString &extension);
  static QString UTIFromMIMEType(const QString &mimeType);

  // RFC 822 dates as "EEE, dd MMM yyyy HH:mm:ss zzz" in English.
  std::optional<NSDate> dateFromRSSDateString(const QString &text) const;
  // RFC 3339 dates: "Z" or a numeric offset (with or without its colon), optional fraction.
  std::optional<NSDate> dateFromAtomDateString(const QString &text) const;
  static QString removeLastColonOfString(const QString &text);

  // XML reader events.
  void didStartElement(const QString &elementName, const QString &namespaceURI, const QString &qualifiedName,
                       const Attributes &attributes);
  void didEndElement(const QString &elementName, const QString &namespaceURI, const QString &qualifiedName);
  void foundCharacters(const QString &text);
  void foundCDATA(const QByteArray &block);
  void parseErrorOccurred(const NSErrorPtr &error);

  void rssParserDidStartElement(const QString &name, const QString &ns, const QString &qname, const Attributes &attrs);
  void rssParserDidEndElement(const QString &name, const QString &ns, const QString &qname);
  void atomParserDidStartElement(const QString &name, const QString &ns, const QString &qname, const Attributes &attrs);
  void atomParserDidEndElement(const QString &name, const QString &ns, const QString &qname);

  // Collects the text of the element just started up to its own end: markup inside it (a feed's
  // "<em>" in a title) adds its text and is otherwise ignored.
  void startBufferingElementChars();
  void endBufferingElementChars() { m_shouldBufferElementChars = false; }
  QString elementCharBufferTrimmed() const { return m_elementCharBuffer.trimmed(); }
  void postProcessItemElement(const QVPodcastFeedItemPtr &item);
  void _parseEnclosureElement(const Attributes &attributes, const QVPodcastFeedItemPtr &item);

  const NSDateFormatter &rssDateFormatter() const { return m_rssDateFormatter; }
  int feedType() const { return m_feedType; }
  void setFeedType(int v) { m_feedType = v; }
  const QVPodcastFeedPtr &parsedFeed() const { return m_parsedFeed; }
  void setParsedFeed(QVPodcastFeedPtr v) { m_parsedFeed = std::move(v); }
  bool shouldBufferElementChars() const { return m_shouldBufferElementChars; }
  const QString &elementCharBuffer() const { return m_elementCharBuffer; }
  std::uint32_t itemElementNestCount() const { return m_itemElementNestCount; }
  bool inAuthorElement() const { return m_inAuthorElement; }
  const QString &feedDescriptionSourceElement() const { return m_feedDescriptionSourceElement; }
  bool preferredFeedCategoryFound() const { return m_preferredFeedCategoryFound; }
  bool preferredItemCategoryFound() const { return m_preferredItemCategoryFound; }
  const NSErrorPtr &parseError() const { return m_parseError; }
  bool inGlobalImageElement() const { return m_inGlobalImageElement; }

private:
  QVPodcastFeedItemPtr currentItem() const;
  // Inside the element whose text is being collected: its children are markup of that text.
  bool insideBufferedElement() const;

  NSDateFormatter m_rssDateFormatter;
  int m_feedType = -1;
  QVPodcastFeedPtr m_parsedFeed;
  bool m_shouldBufferElementChars = false;
  QString m_elementCharBuffer;
  // Depth of the open element (the root is 1) and of the one whose text is being collected.
  std::uint32_t m_elementDepth = 0;
  std::uint32_t m_bufferedElementDepth = 0;
  std::uint32_t m_itemElementNestCount = 0;
  bool m_inAuthorElement = false;
  QString m_feedDescriptionSourceElement;
  bool m_preferredFeedCategoryFound = false;
  bool m_preferredItemCategoryFound = false;
  NSErrorPtr m_parseError;
  bool m_inGlobalImageElement = false;
};

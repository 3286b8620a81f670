#include "Networking/QVPodcastParser.h"

#include "Foundation/NSException.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSXMLParser.h"
#include "Logging/QVLogger.h"
#include "Networking/QVXMLStreamOperation.h"
#include "Text/NSString+QVAdditions.h"

#include <QDate>
#include <QRegularExpression>

namespace {

const QString kStoreNamespaces[] = {
    QStringLiteral("http://www.corvane.com/dtds/podcast-1.0.dtd"),
    QStringLiteral("http://www.corvane.com/DTDs/Podcast-1.0.dtd"),
    QStringLiteral("http://www.corvane.com/DTDs/PodCast-1.0.dtd"),
};
const QString kContentNamespace = QStringLiteral("http://purl.org/rss/1.0/modules/content/");

const QString kDescription = QStringLiteral("description");
const QString kSummary = QStringLiteral("summary");
const QString kEncoded = QStringLiteral("encoded");
const QString kTitle = QStringLiteral("title");

bool isPlain(const QString &ns) { return ns.isEmpty() || QV::isWhitespace(ns); }
// Atom elements count in no namespace and in the Atom namespace.
bool isAtom(const QString &ns) { return isPlain(ns) || ns == QVPodcastAtomNamespace; }

// Trimmed, keeping an absent value absent.
QString trimmedValue(const QString &value) { return value.isNull() ? QString() : value.trimmed(); }

bool isYes(const QString &text) { return text.trimmed().toLower() == QLatin1String("yes"); }

bool isUnsetOrBlank(const QString &text) { return text.isNull() || QV::isWhitespace(text); }

// Relays the XML reader's events to the parser; a streaming parse keeps the parser alive.
class ReaderRelay final : public NSXMLParserDelegate {
public:
  explicit ReaderRelay(QVPodcastParser &parser) : m_parser(parser) {}
  explicit ReaderRelay(std::shared_ptr<QVPodcastParser> parser) : m_parser(*parser), m_owner(std::move(parser)) {}
  void didStartElement(NSXMLParser &, const QString &name, const QString &ns, const QString &qname,
                       const QVariantMap &attributes) override {
    m_parser.didStartElement(name, ns, qname, attributes);
  }
  void didEndElement(NSXMLParser &, const QString &name, const QString &ns, const QString &qname) override {
    m_parser.didEndElement(name, ns, qname);
  }
  void foundCharacters(NSXMLParser &, const QString &text) override { m_parser.foundCharacters(text); }
  void foundCDATA(NSXMLParser &, const QByteArray &block) override { m_parser.foundCDATA(block); }
  void parseErrorOccurred(NSXMLParser &, const NSErrorPtr &error) override { m_parser.parseErrorOccurred(error); }

private:
  QVPodcastParser &m_parser;
  std::shared_ptr<QVPodcastParser> m_owner;
};

// Escapes decoded as ISO Latin-1, then what is not legal in a URL escaped again; the address as
// it was when either step fails.
QString normalisedAddress(const QString &address) {
  const QString decoded = NSString::stringByReplacingPercentEscapesUsingEncoding(address, NSISOLatin1StringEncoding);
  if (decoded.isNull()) return address;
  const QString escaped = NSString::stringByAddingPercentEscapesUsingEncoding(decoded, NSISOLatin1StringEncoding);
  return escaped.isNull() ? address : escaped;
}

// Read from the path as written, so that a Latin-1 escape in the name keeps its extension.
QString pathExtension(const NSURL &url) {
  if (!url) return {};
  const QString path = url.percentEncodedPath();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  return dot > slash + 1 ? path.mid(dot + 1) : QString();
}

// Feeds write nearly every date as "Wed, 01 May 2013 10:00:00 GMT" (or with a zone such as
// +0200): that form is read here directly, at a fraction of the formatter's cost. Anything else,
// or any field out of its range, is left to the formatter, which reads these the same.
std::optional<NSDate> commonRFC822Date(const QString &text) {
  const qsizetype length = text.size();
  if (length != 29 && length != 31) return std::nullopt;
  const QChar *c = text.constData();
  const auto two = [c](qsizetype i) {
    const char16_t a = c[i].unicode(), b = c[i + 1].unicode();
    return a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9' ? (a - u'0') * 10 + (b - u'0') : -1;
  };
  const auto index = [](QStringView name, const char *const(&names)[12], int count) {
    for (int i = 0; i < count; ++i)
      if (name == QLatin1String(names[i], 3)) return i;
    return -1;
  };
  static const char *const days[12] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (c[3] != u',' || c[4] != u' ' || c[7] != u' ' || c[11] != u' ' || c[16] != u' ' || c[19] != u':' ||
      c[22] != u':' || c[25] != u' ')
    return std::nullopt;
  const int weekday = index(QStringView(c, 3), days, 7), month = index(QStringView(c + 8, 3), months, 12);
  const int day = two(5), century = two(12), yearOfCentury = two(14), hour = two(17), minute = two(20),
            second = two(23);
  if (weekday < 0 || month < 0 || day < 0 || century < 19 || yearOfCentury < 0 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  int offset = 0;
  if (length == 29) {
    if (QStringView(c + 26, 3) != QLatin1String("GMT")) return std::nullopt;
  } else {
    const int zoneHours = two(27), zoneMinutes = two(29);
    if ((c[26] != u'+' && c[26] != u'-') || zoneHours < 0 || zoneHours > 18 || zoneMinutes < 0 || zoneMinutes > 59)
      return std::nullopt;
    offset = (zoneHours * 3600 + zoneMinutes * 60) * (c[26] == u'-' ? -1 : 1);
  }
  const QDate date(century * 100 + yearOfCentury, month + 1, day);
  if (!date.isValid() || date.dayOfWeek() != weekday + 1) return std::nullopt;
  const long long days2001 = date.toJulianDay() - QDate(2001, 1, 1).toJulianDay();
  return NSDate(double(days2001 * 86400 + hour * 3600LL + minute * 60LL + second - offset));
}

} // namespace

QVPodcastParser::QVPodcastParser(Token) {
  m_rssDateFormatter.setDateFormat(QStringLiteral("EEE, dd MMM yyyy HH:mm:ss zzz"));
  m_rssDateFormatter.setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en")));
}

QVPodcastFeedPtr QVPodcastParser::parseWithData(const QByteArray &feedData) {
  m_feedType = -1;
  m_elementDepth = 0;
  m_shouldBufferElementChars = false;
  m_parsedFeed = std::make_shared<QVPodcastFeed>();
  const auto relay = std::make_shared<ReaderRelay>(*this);
  NSXMLParser reader(feedData);
  reader.setShouldResolveExternalEntities(false);
  reader.setShouldProcessNamespaces(true);
  reader.setDelegate(relay);
  (void)reader.parse(); // the feed keeps what was read; the error is in parseError()
  return m_parsedFeed;
}

void QVPodcastParser::parseStreamFromURL(const NSURL &url, Completion completion) {
  std::shared_ptr<QVPodcastParser> self = weak_from_this().lock();
  NSAssert(self != nullptr, "A streaming parse needs a parser held by a shared pointer");
  m_feedType = -1;
  m_elementDepth = 0;
  m_shouldBufferElementChars = false;
  m_parsedFeed = std::make_shared<QVPodcastFeed>();
  // The operation holds its delegate weakly; its completion block owns the relay until it has run.
  auto relay = std::make_shared<ReaderRelay>(self);
  const QVXMLStreamOperationPtr operation = QVXMLStreamOperation::operationWithURL(url, relay);
  operation->setCompletionBlock([relay, self, completion = std::move(completion)] {
    if (completion) completion(self->parsedFeed());
  });
  NSOperationQueue::mainQueue()->addOperation(operation);
}

bool QVPodcastParser::isCorvaneNamespace(const QString &namespaceURI) {
  for (const QString &ns : kStoreNamespaces) {
    if (namespaceURI == ns) return true;
  }
  return false;
}

bool QVPodcastParser::isContentNamespace(const QString &namespaceURI) { return namespaceURI == kContentNamespace; }

QString QVPodcastParser::UTIByExtension(const QString &extension) {
  const QString e = extension.toLower();
  if (e == QLatin1String("pdf")) return QStringLiteral("com.adobe.pdf");
  if (e == QLatin1String("epub")) return QStringLiteral("public.epub");
  static const QStringList movies{"mov", "m4v", "mp4", "mpv", "3gp"};
  static const QStringList audio{"m4a", "mp3", "aiff", "m4r"};
  if (movies.contains(e)) return QStringLiteral("public.movie");
  if (audio.contains(e)) return QStringLiteral("public.audio");
  return {};
}

QString QVPodcastParser::UTIFromMIMEType(const QString &mimeType) {
  // PRIVATE SHIM: the conformance answers of the platform's type-identifier service for the four
  // kinds asked about, until that service is built.
  const QString m = mimeType.trimmed().toLower();
  if (m.isEmpty()) return {};
  if (m == QLatin1String("application/pdf")) return QStringLiteral("com.adobe.pdf");
  if (m == QLatin1String("application/epub+zip")) return QStringLiteral("public.epub");
  if (m.startsWith(QLatin1String("video/"))) return QStringLiteral("public.movie");
  if (m.startsWith(QLatin1String("audio/"))) return QStringLiteral("public.audio");
  return {};
}

std::optional<NSDate> QVPodcastParser::dateFromRSSDateString(const QString &text) const {
  if (auto date = commonRFC822Date(text)) return date;
  return m_rssDateFormatter.dateFromString(text);
}

std::optional<NSDate> QVPodcastParser::dateFromAtomDateString(const QString &text) const {
  static const QRegularExpression rfc3339(
      QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})[Tt "
                     "](\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d+)?(?:([Zz])|([+-])(\\d{2}):?(\\d{2}))\\s*$"));
  const QRegularExpressionMatch m = rfc3339.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
  if (!date.isValid() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  long long offset = 0;
  if (m.captured(7).isEmpty()) {
    const int oh = m.captured(9).toInt(), om = m.captured(10).toInt();
    if (oh > 23 || om > 59) return std::nullopt;
    offset = (oh * 3600LL + om * 60LL) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
  }
  // Whole seconds, as the feed's dates are kept.
  const long long days = date.toJulianDay() - QDate(2001, 1, 1).toJulianDay();
  const long long seconds = days * 86400 + hour * 3600LL + minute * 60LL + second - offset;
  return NSDate(static_cast<double>(seconds));
}

QString QVPodcastParser::removeLastColonOfString(const QString &text) {
  if (text.isNull()) return {};
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) return text;
  QString out = text;
  out.remove(colon, 1);
  return out;
}

void QVPodcastParser::didStartElement(const QString &elementName, const QString &namespaceURI,
                                      const QString &qualifiedName, const Attributes &attributes) {
  ++m_elementDepth;
  if (insideBufferedElement()) return;
  if (m_feedType == -1) {
    if (elementName == QLatin1String("rss"))
      m_feedType = 0;
    else if (elementName == QLatin1String("feed"))
      m_feedType = 1;
    return;
  }
  if (m_feedType == 0)
    rssParserDidStartElement(elementName, namespaceURI, qualifiedName, attributes);
  else if (m_feedType == 1)
    atomParserDidStartElement(elementName, namespaceURI, qualifiedName, attributes);
}

void QVPodcastParser::didEndElement(const QString &elementName, const QString &namespaceURI,
                                    const QString &qualifiedName) {
  if (!insideBufferedElement()) {
    if (m_feedType == 0)
      rssParserDidEndElement(elementName, namespaceURI, qualifiedName);
    else if (m_feedType == 1)
      atomParserDidEndElement(elementName, namespaceURI, qualifiedName);
  }
  if (m_elementDepth > 0) --m_elementDepth;
}

void QVPodcastParser::foundCharacters(const QString &text) {
  if (m_shouldBufferElementChars) m_elementCharBuffer += text;
}

void QVPodcastParser::foundCDATA(const QByteArray &block) {
  // CDATA sections are text like any other character data.
  if (m_shouldBufferElementChars) m_elementCharBuffer += QString::fromUtf8(block);
}

void QVPodcastParser::parseErrorOccurred(const NSErrorPtr &error) {
  m_parseError = error;
  QVLog(QStringLiteral("Feed parse error: %@"), error);
}

void QVPodcastParser::startBufferingElementChars() {
  m_elementCharBuffer.clear();
  m_shouldBufferElementChars = true;
  m_bufferedElementDepth = m_elementDepth;
}

bool QVPodcastParser::insideBufferedElement() const {
  return m_shouldBufferElementChars && m_elementDepth > m_bufferedElementDepth;
}

QVPodcastFeedItemPtr QVPodcastParser::currentItem() const {
  return m_parsedFeed && !m_parsedFeed->items().empty() ? m_parsedFeed->items().back() : nullptr;
}

void QVPodcastParser::rssParserDidStartElement(const QString &name, const QString &ns, const QString &,
                                               const Attributes &attrs) {
  const bool plain = isPlain(ns), store = isCorvaneNamespace(ns);
  if (m_inGlobalImageElement && name == QLatin1String("url")) startBufferingElementChars();
  if (m_itemElementNestCount == 0) {
    if (plain && name == QLatin1String("item")) {
      m_itemElementNestCount = 1;
      m_preferredItemCategoryFound = false;
      m_parsedFeed->items().push_back(std::make_shared<QVPodcastFeedItem>());
    } else if (plain && (name == kTitle || name == kDescription)) {
      startBufferingElementChars();
    } else if (store && (name == kSummary || name == QLatin1String("new-feed-url") || name == QLatin1String("author") ||
                         name == QLatin1String("provider") || name == QLatin1String("explicit") || name == kTitle)) {
      startBufferingElementChars();
    } else if (store && name == QLatin1String("category")) {
      if (!m_preferredFeedCategoryFound)
        m_parsedFeed->setCategory(trimmedValue(attrs.value(QStringLiteral("text")).toString()));
    } else if (store && name == QLatin1String("image")) {
      m_parsedFeed->setImageURL(trimmedValue(attrs.value(QStringLiteral("href")).toString()));
    } else if (plain && name == QLatin1String("image")) {
      m_inGlobalImageElement = true;
    }
    return;
  }
  if (m_itemElementNestCount == 1) {
    const QVPodcastFeedItemPtr item = currentItem();
    if ((plain && (name == kTitle || name == QLatin1String("pubDate") || name == kDescription ||
                   name == QLatin1String("guid"))) ||
        (store && (name == QLatin1String("duration") || name == QLatin1String("author") ||
                   name == QLatin1String("order") || name == QLatin1String("explicit") || name == kSummary)) ||
        (isContentNamespace(ns) && name == kEncoded)) {
      startBufferingElementChars();
    } else if (store && name == QLatin1String("category")) {
      if (!m_preferredItemCategoryFound && item)
        item->setCategory(trimmedValue(attrs.value(QStringLiteral("text")).toString()));
    } else if (name == QLatin1String("enclosure") && item) {
      _parseEnclosureElement(attrs, item);
    }
  }
  ++m_itemElementNestCount;
}

void QVPodcastParser::rssParserDidEndElement(const QString &name, const QString &ns, const QString &) {
  const bool plain = isPlain(ns), store = isCorvaneNamespace(ns);
  QVPodcastFeed &feed = *m_parsedFeed;
  if (m_inGlobalImageElement && name == QLatin1String("url")) feed.setGlobalImageURL(elementCharBufferTrimmed());
  const auto text = [this] { return elementCharBufferTrimmed(); };
  if (m_itemElementNestCount == 0) {
    if (plain && name == kTitle) {
      if (!text().isEmpty() && feed.title().isNull()) feed.setTitle(text());
    } else if (plain && name == kDescription) {
      if (!QV::isWhitespace(m_elementCharBuffer) && feed.feedDescription().isNull()) {
        m_feedDescriptionSourceElement = kDescription;
        feed.setFeedDescription(text());
      }
    } else if (plain && name == QLatin1String("image")) {
      m_inGlobalImageElement = false;
    } else if (store && name == QLatin1String("author")) {
      feed.setAuthor(text());
    } else if (store && name == QLatin1String("provider")) {
      feed.setProvider(text());
    } else if (store && name == kSummary) {
      if (!QV::isWhitespace(m_elementCharBuffer) &&
          (feed.feedDescription().isNull() || m_feedDescriptionSourceElement == kDescription)) {
        m_feedDescriptionSourceElement = kSummary;
        feed.setFeedDescription(text());
      }
    } else if (store && name == QLatin1String("category")) {
      if (!feed.category().isNull()) m_preferredFeedCategoryFound = true;
    } else if (store && name == QLatin1String("new-feed-url")) {
      feed.setUpdatedFeedURL(text());
    } else if (store && name == kTitle) {
      if (feed.title().isNull()) feed.setTitle(text());
    } else if (store && name == QLatin1String("explicit")) {
      if (isYes(m_elementCharBuffer)) feed.setExplicit(true);
    }
  } else if (m_itemElementNestCount == 1 && plain && name == QLatin1String("item")) {
    m_itemElementNestCount = 0;
    if (const QVPodcastFeedItemPtr item = currentItem()) postProcessItemElement(item);
  } else {
    const QVPodcastFeedItemPtr item = currentItem();
    if (m_itemElementNestCount == 2 && item) {
      if (plain && name == kTitle) {
        item->setTitle(text());
      } else if (plain && name == QLatin1String("guid")) {
        item->setGuid(text());
      } else if (plain && name == QLatin1String("pubDate")) {
        item->setPubDate(dateFromRSSDateString(m_elementCharBuffer));
      } else if (plain && name == kDescription) {
        if (item->itemDescription().isNull()) {
          item->setItemDescription(text());
          item->setItemDescriptionSourceElement(kDescription);
        }
      } else if (store && name == kSummary) {
        if (item->itemDescription().isNull() || item->itemDescriptionSourceElement() == kDescription) {
          item->setItemDescription(text());
          item->setItemDescriptionSourceElement(kSummary);
        }
      } else if (isContentNamespace(ns) && name == kEncoded) {
        item->setItemDescription(text());
        item->setItemDescriptionSourceElement(kEncoded);
      } else if (store && name == QLatin1String("duration")) {
        if (m_elementCharBuffer.count(QLatin1Char(':')) < 3) {
          item->setDuration(QV::durationWithHMSString(m_elementCharBuffer));
        }
      } else if (store && name == QLatin1String("author")) {
        item->setAuthor(text());
      } else if (store && name == QLatin1String("order")) {
        const long long order = NSString::longLongValue(m_elementCharBuffer);
        if (order >= 1 && order <= 32767) item->setTrackNum(static_cast<std::uint32_t>(order));
      } else if (store && name == QLatin1String("explicit")) {
        if (isYes(m_elementCharBuffer)) item->setExplicit(true);
      } else if (store && name == QLatin1String("category")) {
        if (!item->category().isNull()) m_preferredItemCategoryFound = true;
      }
    }
    if (m_itemElementNestCount > 0) --m_itemElementNestCount;
  }
  endBufferingElementChars();
}

void QVPodcastParser::_parseEnclosureElement(const Attributes &attributes, const QVPodcastFeedItemPtr &item) {
  const QString type = trimmedValue(attributes.value(QStringLiteral("type")).toString());
  QString address = trimmedValue(attributes.value(QStringLiteral("url")).toString());
  if (address.isNull()) return;
  QString parameters;
  if (const qsizetype q = address.indexOf(QLatin1Char('?')); q >= 0) {
    parameters = address.mid(q + 1);
    address = address.left(q);
  }
  address = normalisedAddress(address);
  const NSURL url = NSURL::URLWithString(address);
  if (!url || url.scheme().isEmpty() || url.host().isEmpty()) return;
  const long long length = NSString::longLongValue(attributes.value(QStringLiteral("length")).toString());
  item->setMimeType(type);
  QString uti = UTIByExtension(pathExtension(url));
  if (uti.isNull()) uti = UTIFromMIMEType(type);
  item->setUti(uti);
  item->setEnclosureURL(address);
  item->setEnclosureParameterString(parameters);
  item->setByteSize(length < 0 ? 0 : static_cast<std::uint64_t>(length));
}

void QVPodcastParser::atomParserDidStartElement(const QString &name, const QString &ns, const QString &,
                                                const Attributes &attrs) {
  const bool plain = isAtom(ns), store = isCorvaneNamespace(ns);
  if (m_itemElementNestCount == 0) {
    if (plain && name == QLatin1String("entry")) {
      m_itemElementNestCount = 1;
      m_preferredItemCategoryFound = false;
      m_parsedFeed->items().push_back(std::make_shared<QVPodcastFeedItem>());
    } else if ((plain && (name == kTitle || name == QLatin1String("logo"))) || (store && name == kSummary)) {
      startBufferingElementChars();
    }
    return;
  }
  const QVPodcastFeedItemPtr item = currentItem();
  if (m_itemElementNestCount == 1 && item) {
    if (plain &&
        (name == kTitle || name == QLatin1String("id") || name == QLatin1String("published") || name == kSummary)) {
      startBufferingElementChars();
    } else if (store && name == QLatin1String("author")) {
      startBufferingElementChars();
    } else if (plain && name == QLatin1String("author")) {
      m_inAuthorElement = true;
    } else if (plain && name == QLatin1String("link")) {
      const QString href = trimmedValue(attrs.value(QStringLiteral("href")).toString());
      if (trimmedValue(attrs.value(QStringLiteral("rel")).toString()) == QLatin1String("enclosure") &&
          !isUnsetOrBlank(href) && item->enclosureURL().isNull()) {
        const long long length = NSString::longLongValue(attrs.value(QStringLiteral("length")).toString());
        item->setEnclosureURL(href);
        item->setByteSize(length < 0 ? 0 : static_cast<std::uint64_t>(length));
        item->setUti(UTIByExtension(pathExtension(NSURL::URLWithString(href))));
      }
    }
  } else if (m_itemElementNestCount == 2 && m_inAuthorElement && plain && name == QLatin1String("name")) {
    startBufferingElementChars();
  }
  ++m_itemElementNestCount;
}

void QVPodcastParser::atomParserDidEndElement(const QString &name, const QString &ns, const QString &) {
  const bool plain = isAtom(ns), store = isCorvaneNamespace(ns);
  QVPodcastFeed &feed = *m_parsedFeed;
  const auto text = [this] { return elementCharBufferTrimmed(); };
  if (m_itemElementNestCount == 0) {
    if (plain && name == kTitle) {
      if (!QV::isWhitespace(m_elementCharBuffer) && feed.feedDescription().isNull()) {
        m_feedDescriptionSourceElement = kTitle;
        feed.setFeedDescription(text());
      }
    } else if (plain && name == QLatin1String("logo")) {
      feed.setImageURL(text());
    } else if (store && name == kSummary) {
      if (!QV::isWhitespace(m_elementCharBuffer) &&
          (feed.feedDescription().isNull() || m_feedDescriptionSourceElement == kTitle)) {
        m_feedDescriptionSourceElement = kSummary;
        feed.setFeedDescription(text());
      }
    }
  } else if (m_itemElementNestCount == 1 && plain && name == QLatin1String("entry")) {
    m_itemElementNestCount = 0;
    if (const QVPodcastFeedItemPtr item = currentItem()) postProcessItemElement(item);
  } else {
    const QVPodcastFeedItemPtr item = currentItem();
    if (m_itemElementNestCount == 2 && item) {
      if (plain && name == kTitle) {
        item->setTitle(text());
      } else if (plain && name == QLatin1String("id")) {
        item->setGuid(text());
      } else if (plain && name == QLatin1String("published")) {
        item->setPubDate(dateFromAtomDateString(m_elementCharBuffer));
      } else if (plain && name == kSummary) {
        if (isUnsetOrBlank(item->itemDescription())) item->setItemDescription(text());
      } else if (store && name == QLatin1String("author")) {
        if (isUnsetOrBlank(item->author())) item->setAuthor(text());
      } else if (plain && name == QLatin1String("author")) {
        m_inAuthorElement = false;
      }
    } else if (m_itemElementNestCount == 3 && item && m_inAuthorElement && plain && name == QLatin1String("name")) {
      item->setAuthor(text());
    }
    if (m_itemElementNestCount > 0) --m_itemElementNestCount;
  }
  endBufferingElementChars();
}

void QVPodcastParser::postProcessItemElement(const QVPodcastFeedItemPtr &item) {
  if (item->guid().isEmpty() && !item->enclosureURL().isNull()) {
    item->setGuid(item->enclosureParameterString().isNull()
                      ? item->enclosureURL()
                      : item->enclosureURL() + QLatin1Char('?') + item->enclosureParameterString());
  }
  if (isUnsetOrBlank(item->title())) {
    auto &items = m_parsedFeed->items();
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
  }
}

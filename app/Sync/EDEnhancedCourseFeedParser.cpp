#include "Sync/EDEnhancedCourseFeedParser.h"

#include "Categories/NSData+QVAdditions.h"
#include "Network/Reachability+EDAdditions.h"
#include "Text/NSString+QVAdditions.h"

namespace {

constexpr char kProcessMethodName[] = "-[EDEnhancedCourseFeedParser processCourseFeed]";
// The store's web domain, as its podcast namespace.
const QString kLumoraNamespace = QStringLiteral("http://www.corvane.com/dtds/lumora-1.0.dtd");
const QString kCourseIDElement = QStringLiteral("courseid");
const QString kAuditURLElement = QStringLiteral("auditUrl");

} // namespace

EDEnhancedCourseFeedParser::EDEnhancedCourseFeedParser(NSURL feedURL) : m_feedURL(std::move(feedURL)) {}

EDEnhancedCourseFeedParser::~EDEnhancedCourseFeedParser() = default;

std::shared_ptr<EDEnhancedCourseFeedParserDelegate> EDEnhancedCourseFeedParser::delegate() const {
  std::lock_guard lock(m_resultMutex);
  return m_delegate.lock();
}

void EDEnhancedCourseFeedParser::setDelegate(const std::weak_ptr<EDEnhancedCourseFeedParserDelegate> &delegate) {
  std::lock_guard lock(m_resultMutex);
  m_delegate = delegate;
}

QString EDEnhancedCourseFeedParser::courseID() const {
  std::lock_guard lock(m_resultMutex);
  return m_courseID;
}

QString EDEnhancedCourseFeedParser::courseAuditURLString() const {
  std::lock_guard lock(m_resultMutex);
  return m_courseAuditURLString;
}

bool EDEnhancedCourseFeedParser::isLumoraNamespace(const QString &namespaceURI) {
  return namespaceURI == kLumoraNamespace;
}

void EDEnhancedCourseFeedParser::main() {
  scheduleDummyTimer();
  processCourseFeed();
  invalidateDummyTimer();
}

void EDEnhancedCourseFeedParser::processCourseFeed() {
  const auto reachability = ED::sharedReachability();
  if (isCancelled() || (reachability && reachability->currentReachabilityStatus() == 0)) return;
  if (!m_feedURL.isNil()) {
    m_downloadingFeed = true;
    const auto connection = NSURLConnection::connectionWithRequest(
        NSURLRequest::requestWithURL(m_feedURL), std::weak_ptr<NSURLConnectionDelegate>(sharedSelf()));
    if (connection) {
      if (!waitWhile([this] { return m_downloadingFeed.load(); }, kProcessMethodName)) connection->cancel();
      m_downloadingFeed = false;
      if (!isCancelled() && m_feedData) {
        NSXMLParser parser(*m_feedData);
        parser.setDelegate(std::weak_ptr<NSXMLParserDelegate>(sharedSelf()));
        parser.setShouldResolveExternalEntities(false);
        parser.setShouldProcessNamespaces(true);
        // What was read before an error stays.
        if (!parser.parse()) QV::logRecursively(parser.parserError());
      }
      m_feedData.reset();
    } else {
      m_downloadingFeed = false;
    }
  }
  if (auto delegate = this->delegate()) delegate->enhancedCourseFeedParserDidFinish(sharedSelf());
}

void EDEnhancedCourseFeedParser::didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &response) {
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  if (http && http->statusCode() >= 200 && http->statusCode() <= 299)
    m_feedData = QByteArray();
  else
    m_feedData.reset();
}

void EDEnhancedCourseFeedParser::didReceiveData(const NSURLConnectionPtr &, const QByteArray &data) {
  if (m_feedData) m_feedData->append(data);
}

void EDEnhancedCourseFeedParser::connectionDidFinishLoading(const NSURLConnectionPtr &) {
  m_downloadingFeed = false;
  wakeWaitingThread();
}

void EDEnhancedCourseFeedParser::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &) {
  // What arrived before the failure is still read.
  m_downloadingFeed = false;
  wakeWaitingThread();
}

void EDEnhancedCourseFeedParser::didStartElement(NSXMLParser &, const QString &elementName, const QString &namespaceURI,
                                                 const QString &, const QVariantMap &) {
  if (isLumoraNamespace(namespaceURI) && (elementName == kCourseIDElement || elementName == kAuditURLElement))
    startBufferingElementChars();
}

void EDEnhancedCourseFeedParser::foundCharacters(NSXMLParser &, const QString &characters) {
  if (m_shouldBufferElementChars) m_elementCharBuffer.append(characters);
}

void EDEnhancedCourseFeedParser::didEndElement(NSXMLParser &, const QString &elementName, const QString &namespaceURI,
                                               const QString &) {
  if (!isLumoraNamespace(namespaceURI)) return;
  // Line ends count as blank too: a pretty-printed empty element keeps the earlier value.
  const QString value = elementCharBufferTrimmed();
  if (m_shouldBufferElementChars && !QV::isWhitespace(m_elementCharBuffer) && !value.isEmpty()) {
    std::lock_guard lock(m_resultMutex);
    if (elementName == kCourseIDElement)
      m_courseID = value;
    else if (elementName == kAuditURLElement)
      m_courseAuditURLString = value;
  }
  endBufferingElementChars();
}

void EDEnhancedCourseFeedParser::startBufferingElementChars() {
  m_shouldBufferElementChars = true;
  m_elementCharBuffer = QString(QLatin1String(""));
}

void EDEnhancedCourseFeedParser::endBufferingElementChars() { m_shouldBufferElementChars = false; }

QString EDEnhancedCourseFeedParser::elementCharBufferTrimmed() const { return m_elementCharBuffer.trimmed(); }

#include "Sync/EDEnhancedCourseFeedParser.h"

EDEnhancedCourseFeedParser::EDEnhancedCourseFeedParser(NSURL feedURL) : m_feedURL(std::move(feedURL)) {}
EDEnhancedCourseFeedParser::~EDEnhancedCourseFeedParser() = default;
std::shared_ptr<EDEnhancedCourseFeedParserDelegate> EDEnhancedCourseFeedParser::delegate() const {
  return m_delegate.lock();
}
void EDEnhancedCourseFeedParser::setDelegate(const std::weak_ptr<EDEnhancedCourseFeedParserDelegate> &delegate) {
  m_delegate = delegate;
}
QString EDEnhancedCourseFeedParser::courseID() const { return {}; }
QString EDEnhancedCourseFeedParser::courseAuditURLString() const { return {}; }
void EDEnhancedCourseFeedParser::main() { qFatal("EDEnhancedCourseFeedParser is not built yet"); }
void EDEnhancedCourseFeedParser::processCourseFeed() {}
bool EDEnhancedCourseFeedParser::isLumoraNamespace(const QString &) { return false; }
void EDEnhancedCourseFeedParser::didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &) {}
void EDEnhancedCourseFeedParser::didReceiveData(const NSURLConnectionPtr &, const QByteArray &) {}
void EDEnhancedCourseFeedParser::connectionDidFinishLoading(const NSURLConnectionPtr &) {}
void EDEnhancedCourseFeedParser::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &) {}
void EDEnhancedCourseFeedParser::didStartElement(NSXMLParser &, const QString &, const QString &, const QString &,
                                                 const QVariantMap &) {}
void EDEnhancedCourseFeedParser::foundCharacters(NSXMLParser &, const QString &) {}
void EDEnhancedCourseFeedParser::didEndElement(NSXMLParser &, const QString &, const QString &, const QString &) {}
void EDEnhancedCourseFeedParser::startBufferingElementChars() {}
void EDEnhancedCourseFeedParser::endBufferingElementChars() {}
QString EDEnhancedCourseFeedParser::elementCharBufferTrimmed() const { return {}; }

#pragma once
// Reads a course feed found in a device library: downloads it on the operation's own run loop and
// takes the course ID and the audit URL from the course namespace's "courseid" and "auditUrl"
// elements (the last non-blank of each wins), then tells its delegate. No external entities are
// loaded.

#include "Foundation/NSURLConnection.h"
#include "Foundation/NSXMLParser.h"
#include "Sync/EDSyncOperation.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class EDEnhancedCourseFeedParser;

class EDEnhancedCourseFeedParserDelegate {
public:
  virtual ~EDEnhancedCourseFeedParserDelegate() = default;
  // On the operation's thread.
  virtual void enhancedCourseFeedParserDidFinish(const std::shared_ptr<EDEnhancedCourseFeedParser> &parser) = 0;
};

class EDEnhancedCourseFeedParser : public EDSyncOperation, public NSURLConnectionDelegate, public NSXMLParserDelegate {
public:
  explicit EDEnhancedCourseFeedParser(NSURL feedURL);
  ~EDEnhancedCourseFeedParser() override;

  const NSURL &feedURL() const { return m_feedURL; }
  std::shared_ptr<EDEnhancedCourseFeedParserDelegate> delegate() const;
  void setDelegate(const std::weak_ptr<EDEnhancedCourseFeedParserDelegate> &delegate);
  // Null when the feed had none.
  QString courseID() const;
  QString courseAuditURLString() const;
  bool isDownloadingFeed() const { return m_downloadingFeed; }

  void main() override;
  void processCourseFeed();

  // "http://www.corvane.com/dtds/lumora-1.0.dtd", compared exactly.
  static bool isLumoraNamespace(const QString &namespaceURI);

  // The transfer, on the operation's thread.
  void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) override;
  void didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &data) override;
  void connectionDidFinishLoading(const NSURLConnectionPtr &connection) override;
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) override;

  // The parse.
  void didStartElement(NSXMLParser &parser, const QString &elementName, const QString &namespaceURI,
                       const QString &qualifiedName, const QVariantMap &attributes) override;
  void foundCharacters(NSXMLParser &parser, const QString &characters) override;
  void didEndElement(NSXMLParser &parser, const QString &elementName, const QString &namespaceURI,
                     const QString &qualifiedName) override;

  void startBufferingElementChars();
  void endBufferingElementChars();
  QString elementCharBufferTrimmed() const;

private:
  std::shared_ptr<EDEnhancedCourseFeedParser> sharedSelf() {
    return std::static_pointer_cast<EDEnhancedCourseFeedParser>(shared_from_this());
  }

  const NSURL m_feedURL;
  std::weak_ptr<EDEnhancedCourseFeedParserDelegate> m_delegate;
  mutable std::mutex m_resultMutex;
  QString m_courseID;
  QString m_courseAuditURLString;
  std::atomic<bool> m_downloadingFeed = false;
  std::optional<QByteArray> m_feedData;
  QString m_elementCharBuffer;
  bool m_shouldBufferElementChars = false;
};

#pragma once
// Downloads a document and parses it as XML while it arrives: received bytes go into the writing
// end of a bound pair of streams, and an XML reader on a global queue pulls them from the reading
// end and reports to the delegate there. The download runs on a thread of its own.

#include "Foundation/NSOperation.h"
#include "Foundation/NSStream.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSXMLParser.h"
#include "Runtime/QVFactoryToken.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>

class QVXMLStreamOperation;
using QVXMLStreamOperationPtr = std::shared_ptr<QVXMLStreamOperation>;

class QVXMLStreamOperation : public NSOperation, public NSStreamDelegate, public NSURLConnectionDelegate {
  using Token = QVFactoryToken<QVXMLStreamOperation>;

public:
  static constexpr NSUInteger kTransferBufferSize = 4096;

  static QVXMLStreamOperationPtr operationWithURL(const NSURL &url, std::weak_ptr<NSXMLParserDelegate> delegate);
  // The delegate is not owned: the caller keeps it alive while the operation runs.
  QVXMLStreamOperation(Token, const NSURL &url, std::weak_ptr<NSXMLParserDelegate> delegate);
  ~QVXMLStreamOperation() override;

  bool isConcurrent() const override { return true; }
  void start() override;
  // A started download always runs to the end of the reader's input.
  void cancel() override {}

  std::weak_ptr<NSXMLParserDelegate> delegate() const;
  void setDelegate(std::weak_ptr<NSXMLParserDelegate> delegate);
  const NSURL &url() const { return m_url; }
  NSThreadPtr runloopThread() const;
  const NSInputStreamPtr &readStream() const { return m_readStream; }
  const NSOutputStreamPtr &writeStream() const { return m_writeStream; }
  bool finishedDownloadingData() const { return m_finishedDownloadingData; }

  // On the download thread.
  void _startRunLoop();
  void writeToStream();
  void didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &data) override;
  void connectionDidFinishLoading(const NSURLConnectionPtr &connection) override;
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) override;
  void handleEvent(NSStream &stream, NSStreamEvent event) override;

private:
  std::shared_ptr<QVXMLStreamOperation> self();
  // On the reader's queue: parses the reading end to its end, then finishes.
  void parseStream(const std::shared_ptr<NSRunLoop> &downloadLoop);
  void endInput();

  const NSURL m_url;
  mutable std::mutex m_mutex; // m_delegate, m_runloopThread
  std::weak_ptr<NSXMLParserDelegate> m_delegate;
  NSThreadPtr m_runloopThread;
  NSInputStreamPtr m_readStream;
  NSOutputStreamPtr m_writeStream;
  // The download thread's alone.
  QByteArray m_dataBuffer;
  std::atomic<bool> m_finishedDownloadingData{false};
  NSURLConnectionPtr m_urlConnection;
};

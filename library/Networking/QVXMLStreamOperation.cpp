#include "Networking/QVXMLStreamOperation.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/dispatch.h"

namespace {

// How long one slice of the download thread's run loop lasts.
constexpr double kRunLoopSlice = 2.0;

} // namespace

QVXMLStreamOperationPtr QVXMLStreamOperation::operationWithURL(const NSURL &url,
                                                               std::weak_ptr<NSXMLParserDelegate> delegate) {
  return std::make_shared<QVXMLStreamOperation>(Token{}, url, std::move(delegate));
}

QVXMLStreamOperation::QVXMLStreamOperation(Token, const NSURL &url, std::weak_ptr<NSXMLParserDelegate> delegate)
    : m_url(url), m_delegate(std::move(delegate)) {
  NSStream::getBoundStreamsWithBufferSize(kTransferBufferSize, &m_readStream, &m_writeStream);
}

QVXMLStreamOperation::~QVXMLStreamOperation() {
  if (m_urlConnection) m_urlConnection->cancel();
}

std::shared_ptr<QVXMLStreamOperation> QVXMLStreamOperation::self() {
  return std::static_pointer_cast<QVXMLStreamOperation>(shared_from_this());
}

std::weak_ptr<NSXMLParserDelegate> QVXMLStreamOperation::delegate() const {
  std::lock_guard lock(m_mutex);
  return m_delegate;
}

void QVXMLStreamOperation::setDelegate(std::weak_ptr<NSXMLParserDelegate> delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = std::move(delegate);
}

NSThreadPtr QVXMLStreamOperation::runloopThread() const {
  std::lock_guard lock(m_mutex);
  return m_runloopThread;
}

void QVXMLStreamOperation::start() {
  if (isCancelled() || isExecuting() || isFinished()) return;
  setExecuting(true);
  // The thread holds the operation only while it runs, so that the operation can let it go.
  auto thread = std::make_shared<NSThread>([weak = std::weak_ptr<QVXMLStreamOperation>(self())] {
    if (auto operation = weak.lock()) operation->_startRunLoop();
  });
  thread->setName(QStringLiteral("QVXMLStreamOperation"));
  {
    std::lock_guard lock(m_mutex);
    m_runloopThread = thread;
  }
  thread->start();
}

void QVXMLStreamOperation::_startRunLoop() {
  const std::shared_ptr<NSRunLoop> runLoop = NSRunLoop::currentRunLoop();
  m_readStream->scheduleInRunLoop(runLoop, NSDefaultRunLoopMode);
  m_writeStream->scheduleInRunLoop(runLoop, NSDefaultRunLoopMode);
  m_writeStream->setDelegate(std::weak_ptr<NSStreamDelegate>(self()));
  m_readStream->open();
  m_writeStream->open();

  m_urlConnection =
      NSURLConnection::connectionWithRequest(NSURLRequest(m_url), std::weak_ptr<NSURLConnectionDelegate>(self()));

  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [operation = self(), runLoop] { operation->parseStream(runLoop); });

  while (isExecuting()) {
    if (!runLoop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(kRunLoopSlice))) break;
  }

  // The reader is done or has met the end of its input: nothing on this thread is needed any more.
  m_urlConnection->cancel();
  m_writeStream->close();
  m_readStream->removeFromRunLoop(runLoop, NSDefaultRunLoopMode);
  m_writeStream->removeFromRunLoop(runLoop, NSDefaultRunLoopMode);
}

void QVXMLStreamOperation::parseStream(const std::shared_ptr<NSRunLoop> &downloadLoop) {
  NSXMLParser reader([stream = m_readStream](char *buffer, qint64 maxLength) -> qint64 {
    return stream->read(buffer, NSUInteger(maxLength));
  });
  reader.setShouldResolveExternalEntities(false);
  reader.setShouldProcessNamespaces(true);
  reader.setDelegate(delegate());
  (void)reader.parse(); // the delegate has heard of any error
  setFinished(true);    // announces isExecuting and isFinished together
  // Wakes the download thread so that it leaves its loop now rather than at the end of a slice.
  downloadLoop->postSource([] {});
}

void QVXMLStreamOperation::writeToStream() {
  if (!m_dataBuffer.isEmpty()) {
    const NSInteger written = m_writeStream->write(m_dataBuffer.constData(), NSUInteger(m_dataBuffer.size()));
    if (written < 0) return;
    m_dataBuffer.remove(0, qsizetype(written));
  }
  if (m_finishedDownloadingData && m_dataBuffer.isEmpty()) endInput();
}

void QVXMLStreamOperation::endInput() { m_writeStream->close(); }

void QVXMLStreamOperation::didReceiveData(const NSURLConnectionPtr &, const QByteArray &data) {
  m_dataBuffer.append(data);
  writeToStream();
}

void QVXMLStreamOperation::connectionDidFinishLoading(const NSURLConnectionPtr &) {
  m_finishedDownloadingData = true;
  writeToStream();
}

// A failure is not reported otherwise: the reader meets the end of what arrived.
void QVXMLStreamOperation::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &) {
  m_finishedDownloadingData = true;
  writeToStream();
}

void QVXMLStreamOperation::handleEvent(NSStream &, NSStreamEvent event) {
  if (event != NSStreamEventHasSpaceAvailable) return;
  if (m_finishedDownloadingData && m_dataBuffer.isEmpty())
    endInput();
  else
    writeToStream();
}

#include "NSURLSession.h"

#include "NSOperation.h"
#include "NSURLConnection.h"
#include "NSURLError.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

NSURLSessionTask::NSURLSessionTask(std::weak_ptr<NSURLSession> session, NSUInteger identifier, NSURLRequest request)
    : m_session(std::move(session)), m_identifier(identifier), m_request(std::move(request)) {}

NSURLSessionTask::~NSURLSessionTask() {
  if (!m_file.isEmpty()) QFile::remove(m_file); // loaded, never handed over
}

NSURLResponsePtr NSURLSessionTask::response() const {
  std::lock_guard lock(m_mutex);
  return m_response;
}

NSErrorPtr NSURLSessionTask::error() const {
  std::lock_guard lock(m_mutex);
  return m_error;
}

NSURLSessionTaskState NSURLSessionTask::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

long long NSURLSessionTask::countOfBytesReceived() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

QString NSURLSessionTask::taskDescription() const {
  std::lock_guard lock(m_mutex);
  return m_description;
}

void NSURLSessionTask::setTaskDescription(const QString &description) {
  std::lock_guard lock(m_mutex);
  m_description = description;
}

void NSURLSessionTask::resume() {
  std::unique_lock lock(m_mutex);
  if (m_state != NSURLSessionTaskStateSuspended) return;
  m_state = NSURLSessionTaskStateRunning;
  if (m_started) {
    deliverIfReady(lock);
    return;
  }
  m_started = true;
  auto loader = std::make_shared<platform::URLResponseCollector>();
  loader->toFile = bodyToFile();
  if (auto session = m_session.lock()) loader->maximumLength = session->configuration().maximumBufferedBodyLength;
  loader->done = [task = weak_from_this()](platform::URLResponseCollector &c) {
    if (auto t = task.lock())
      t->loaded(c.data, c.filePath, c.received, c.response, c.error);
    else if (!c.filePath.isEmpty())
      QFile::remove(c.filePath);
  };
  if (auto session = m_session.lock(); session && !session->m_delegate.expired()) {
    loader->redirect = [task = weak_from_this(), delegate = session->m_delegate](
                           const NSURLRequest &proposed,
                           const NSURLResponsePtr &response) -> std::optional<NSURLRequest> {
      auto t = task.lock();
      auto d = delegate.lock();
      if (!t || !d) return proposed;
      return d->willPerformHTTPRedirection(t, response, proposed);
    };
  }
  m_loader = loader;
  const NSURLRequest request = m_request;
  lock.unlock();
  platform::performOnURLLoadingThread([loader, request] { platform::URLResponseCollector::start(loader, request); });
}

void NSURLSessionTask::suspend() {
  std::lock_guard lock(m_mutex);
  if (m_state == NSURLSessionTaskStateRunning) m_state = NSURLSessionTaskStateSuspended;
}

void NSURLSessionTask::cancel() {
  std::shared_ptr<platform::URLResponseCollector> loader;
  {
    std::lock_guard lock(m_mutex);
    if (m_state == NSURLSessionTaskStateCompleted || m_state == NSURLSessionTaskStateCanceling || m_loaded) return;
    m_state = NSURLSessionTaskStateCanceling;
    loader = m_loader;
  }
  if (loader) platform::performOnURLLoadingThread([loader] { loader->cancel(); });
  loaded({}, {}, 0, nullptr, platform::urlError(NSURLErrorCancelled, m_request.URL(), "cancelled"));
}

void NSURLSessionTask::loaded(const QByteArray &data, const QString &file, long long received,
                              const NSURLResponsePtr &response, const NSErrorPtr &error) {
  std::unique_lock lock(m_mutex);
  if (m_loaded) {
    // Cancelled meanwhile: the body is nobody's.
    if (!file.isEmpty()) QFile::remove(file);
    return;
  }
  m_loaded = true;
  m_data = data;
  m_file = file;
  m_received = received;
  m_response = response;
  m_error = error;
  if (m_state == NSURLSessionTaskStateCanceling) m_state = NSURLSessionTaskStateRunning;
  deliverIfReady(lock);
}

void NSURLSessionTask::deliverIfReady(std::unique_lock<std::mutex> &lock) {
  if (!m_loaded || m_delivered || m_state != NSURLSessionTaskStateRunning) return;
  m_delivered = true;
  m_state = NSURLSessionTaskStateCompleted;
  m_loader.reset();
  auto self = shared_from_this();
  auto session = m_session.lock();
  lock.unlock();
  auto run = [self, session] {
    self->complete(self->m_data, self->m_file, self->m_response, self->m_error);
    if (!self->m_file.isEmpty()) QFile::remove(self->m_file);
    self->m_file.clear();
    if (session) session->taskEnded(self.get());
  };
  if (session && session->delegateQueue())
    session->delegateQueue()->addOperationWithBlock(run);
  else
    run();
  lock.lock();
}

NSURLSessionDataTask::NSURLSessionDataTask(std::weak_ptr<NSURLSession> session, NSUInteger identifier,
                                           NSURLRequest request, CompletionHandler handler)
    : NSURLSessionTask(std::move(session), identifier, std::move(request)), m_handler(std::move(handler)) {}

void NSURLSessionDataTask::complete(const QByteArray &data, const QString &, const NSURLResponsePtr &response,
                                    const NSErrorPtr &error) {
  auto handler = std::move(m_handler);
  m_handler = nullptr;
  if (handler) handler(data, response, error);
}

NSURLSessionDownloadTask::NSURLSessionDownloadTask(std::weak_ptr<NSURLSession> session, NSUInteger identifier,
                                                   NSURLRequest request, CompletionHandler handler)
    : NSURLSessionTask(std::move(session), identifier, std::move(request)), m_handler(std::move(handler)) {}

void NSURLSessionDownloadTask::complete(const QByteArray &, const QString &file, const NSURLResponsePtr &response,
                                        const NSErrorPtr &error) {
  auto handler = std::move(m_handler);
  m_handler = nullptr;
  if (handler) handler(error ? QString() : file, response, error);
}

// NSURLSession

NSURLSession::NSURLSession(const NSURLSessionConfiguration &configuration, std::shared_ptr<NSOperationQueue> queue)
    : m_configuration(configuration), m_queue(std::move(queue)) {
  if (!m_queue) {
    m_queue = std::make_shared<NSOperationQueue>();
    m_queue->setMaxConcurrentOperationCount(1);
    m_queue->setName(QStringLiteral("NSURLSession delegate queue"));
  }
}

NSURLSessionPtr NSURLSession::sharedSession() {
  static NSURLSessionPtr shared = sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration());
  return shared;
}

NSURLSessionPtr NSURLSession::sessionWithConfiguration(const NSURLSessionConfiguration &configuration,
                                                       const std::shared_ptr<NSOperationQueue> &delegateQueue) {
  return NSURLSessionPtr(new NSURLSession(configuration, delegateQueue));
}

NSURLSessionPtr NSURLSession::sessionWithConfiguration(const NSURLSessionConfiguration &configuration,
                                                       std::weak_ptr<NSURLSessionTaskDelegate> delegate,
                                                       const std::shared_ptr<NSOperationQueue> &delegateQueue) {
  auto session = sessionWithConfiguration(configuration, delegateQueue);
  session->m_delegate = std::move(delegate);
  return session;
}

NSURLRequest NSURLSession::prepared(const NSURLRequest &request) const {
  NSMutableURLRequest r(request);
  for (auto it = m_configuration.HTTPAdditionalHeaders.begin(); it != m_configuration.HTTPAdditionalHeaders.end(); ++it)
    if (r.valueForHTTPHeaderField(it.key()).isNull()) r.setValueForHTTPHeaderField(it.value().toString(), it.key());
  if (!m_configuration.HTTPShouldSetCookies) r.setHTTPShouldHandleCookies(false);
  if (request.timeoutInterval() == 60.0) r.setTimeoutInterval(m_configuration.timeoutIntervalForRequest);
  return r;
}

template <class Task, class Handler>
std::shared_ptr<Task> NSURLSession::makeTask(const NSURLRequest &request, Handler handler) {
  std::lock_guard lock(m_mutex);
  if (m_invalidated) {
    qWarning("NSURLSession: a task was asked of an invalidated session");
    return nullptr;
  }
  auto task = std::make_shared<Task>(weak_from_this(), m_nextIdentifier++, prepared(request), std::move(handler));
  m_tasks.push_back(task);
  return task;
}

NSURLSessionDataTaskPtr NSURLSession::dataTaskWithRequest(const NSURLRequest &request,
                                                          NSURLSessionDataTask::CompletionHandler completionHandler) {
  return makeTask<NSURLSessionDataTask>(request, std::move(completionHandler));
}

NSURLSessionDataTaskPtr NSURLSession::dataTaskWithURL(const NSURL &url,
                                                      NSURLSessionDataTask::CompletionHandler completionHandler) {
  return dataTaskWithRequest(NSURLRequest(url), std::move(completionHandler));
}

NSURLSessionDownloadTaskPtr
NSURLSession::downloadTaskWithRequest(const NSURLRequest &request,
                                      NSURLSessionDownloadTask::CompletionHandler completionHandler) {
  // A file is kept as it is sent: an encoded body cut short could still decode into a file.
  NSMutableURLRequest identity(request);
  if (identity.valueForHTTPHeaderField(QStringLiteral("Accept-Encoding")).isNull())
    identity.setValueForHTTPHeaderField(QStringLiteral("identity"), QStringLiteral("Accept-Encoding"));
  return makeTask<NSURLSessionDownloadTask>(identity, std::move(completionHandler));
}

void NSURLSession::invalidateAndCancel() {
  std::vector<NSURLSessionTaskPtr> tasks;
  {
    std::lock_guard lock(m_mutex);
    m_invalidated = true;
    tasks = m_tasks;
  }
  for (auto &t : tasks)
    t->cancel();
}

void NSURLSession::finishTasksAndInvalidate() {
  std::lock_guard lock(m_mutex);
  m_invalidated = true;
}

void NSURLSession::taskEnded(const NSURLSessionTask *task) {
  std::lock_guard lock(m_mutex);
  m_tasks.erase(
      std::remove_if(m_tasks.begin(), m_tasks.end(), [task](const NSURLSessionTaskPtr &t) { return t.get() == task; }),
      m_tasks.end());
}

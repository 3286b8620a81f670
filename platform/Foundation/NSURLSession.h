#pragma once
// URL sessions: data and download tasks that load on the platform's loading thread and report
// through completion handlers on the session's delegate queue. Tasks start suspended; resume()
// starts one. A task suspended while it loads keeps loading and holds its completion back until
// it is resumed. A data task holds its body in memory, up to the configuration's limit; a download
// task writes its body to a file as it arrives.

#include "NSError.h"
#include "NSURLConnection.h"
#include "NSURLRequest.h"
#include "NSURLResponse.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class NSOperationQueue;
namespace platform {
class URLResponseCollector;
}
class NSURLSession;
class NSURLSessionTask;
class NSURLSessionDataTask;
class NSURLSessionDownloadTask;
using NSURLSessionPtr = std::shared_ptr<NSURLSession>;
using NSURLSessionTaskPtr = std::shared_ptr<NSURLSessionTask>;
using NSURLSessionDataTaskPtr = std::shared_ptr<NSURLSessionDataTask>;
using NSURLSessionDownloadTaskPtr = std::shared_ptr<NSURLSessionDownloadTask>;

struct NSURLSessionConfiguration {
  NSTimeInterval timeoutIntervalForRequest = 60.0;
  // Added to each request that does not set the field itself.
  QVariantMap HTTPAdditionalHeaders;
  bool HTTPShouldSetCookies = true;
  NSURLRequestCachePolicy requestCachePolicy = NSURLRequestUseProtocolCachePolicy;
  // The largest body a data task holds; a longer one cancels the task, which fails with
  // NSURLErrorDataLengthExceedsMaximum.
  long long maximumBufferedBodyLength = NSURLDefaultMaximumBufferedBodyLength;

  static NSURLSessionConfiguration defaultSessionConfiguration() { return {}; }
  static NSURLSessionConfiguration ephemeralSessionConfiguration() { return {}; }
};

enum NSURLSessionTaskState : NSInteger {
  NSURLSessionTaskStateRunning = 0,
  NSURLSessionTaskStateSuspended = 1,
  NSURLSessionTaskStateCanceling = 2,
  NSURLSessionTaskStateCompleted = 3,
};

class NSURLSessionTask : public std::enable_shared_from_this<NSURLSessionTask> {
public:
  virtual ~NSURLSessionTask();

  NSUInteger taskIdentifier() const { return m_identifier; }
  const NSURLRequest &originalRequest() const { return m_request; }
  NSURLResponsePtr response() const;
  NSErrorPtr error() const;
  NSURLSessionTaskState state() const;
  long long countOfBytesReceived() const;
  QString taskDescription() const;
  void setTaskDescription(const QString &description);

  void resume();
  void suspend();
  // Ends the task with NSURLErrorCancelled.
  void cancel();

protected:
  NSURLSessionTask(std::weak_ptr<NSURLSession> session, NSUInteger identifier, NSURLRequest request);
  // Where the body goes while it loads.
  virtual bool bodyToFile() const { return false; }
  // On the delegate queue, once: the subclass hands the result to its completion handler. `file`:
  // where a download's body is, removed after this returns.
  virtual void complete(const QByteArray &data, const QString &file, const NSURLResponsePtr &response,
                        const NSErrorPtr &error) = 0;

private:
  friend class NSURLSession;
  void loaded(const QByteArray &data, const QString &file, long long received, const NSURLResponsePtr &response,
              const NSErrorPtr &error);
  void deliverIfReady(std::unique_lock<std::mutex> &lock);

  std::weak_ptr<NSURLSession> m_session;
  NSUInteger m_identifier;
  NSURLRequest m_request;
  mutable std::mutex m_mutex;
  NSURLSessionTaskState m_state = NSURLSessionTaskStateSuspended;
  bool m_started = false, m_loaded = false, m_delivered = false;
  QString m_description;
  NSURLResponsePtr m_response;
  QByteArray m_data;
  QString m_file;
  long long m_received = 0;
  NSErrorPtr m_error;
  std::shared_ptr<platform::URLResponseCollector> m_loader;
};

class NSURLSessionDataTask : public NSURLSessionTask {
public:
  using CompletionHandler = std::function<void(const QByteArray &, const NSURLResponsePtr &, const NSErrorPtr &)>;
  NSURLSessionDataTask(std::weak_ptr<NSURLSession> session, NSUInteger identifier, NSURLRequest request,
                       CompletionHandler handler);

protected:
  void complete(const QByteArray &data, const QString &file, const NSURLResponsePtr &response,
                const NSErrorPtr &error) override;

private:
  CompletionHandler m_handler;
};

class NSURLSessionDownloadTask : public NSURLSessionTask {
public:
  // `location`: a temporary file holding the body, removed once the handler returns. Its request
  // asks for the body as it is stored (Accept-Encoding: identity) unless it names an encoding.
  using CompletionHandler = std::function<void(const QString &location, const NSURLResponsePtr &, const NSErrorPtr &)>;
  NSURLSessionDownloadTask(std::weak_ptr<NSURLSession> session, NSUInteger identifier, NSURLRequest request,
                           CompletionHandler handler);

protected:
  bool bodyToFile() const override { return true; }
  void complete(const QByteArray &data, const QString &file, const NSURLResponsePtr &response,
                const NSErrorPtr &error) override;

private:
  CompletionHandler m_handler;
};

// NSURLSessionTaskDelegate; every method is optional.
class NSURLSessionTaskDelegate {
public:
  virtual ~NSURLSessionTaskDelegate() = default;
  // Before a task follows a redirect, on the platform's loading thread: the request to send
  // instead (by default the one proposed), or none to stop there and take the redirect answer as
  // the response. The proposed request is the one NSURLConnectionDelegate::willSendRequest gets.
  virtual std::optional<NSURLRequest> willPerformHTTPRedirection(const NSURLSessionTaskPtr &task,
                                                                 const NSURLResponsePtr &response,
                                                                 const NSURLRequest &request) {
    (void)task, (void)response;
    return request;
  }
};

class NSURLSession : public std::enable_shared_from_this<NSURLSession> {
public:
  static NSURLSessionPtr sharedSession();
  // A null queue gives the session a serial queue of its own.
  static NSURLSessionPtr sessionWithConfiguration(const NSURLSessionConfiguration &configuration,
                                                  const std::shared_ptr<NSOperationQueue> &delegateQueue = nullptr);
  // With a delegate, which the session does not keep alive.
  static NSURLSessionPtr sessionWithConfiguration(const NSURLSessionConfiguration &configuration,
                                                  std::weak_ptr<NSURLSessionTaskDelegate> delegate,
                                                  const std::shared_ptr<NSOperationQueue> &delegateQueue);

  NSURLSessionDataTaskPtr dataTaskWithRequest(const NSURLRequest &request,
                                              NSURLSessionDataTask::CompletionHandler completionHandler);
  NSURLSessionDataTaskPtr dataTaskWithURL(const NSURL &url, NSURLSessionDataTask::CompletionHandler completionHandler);
  NSURLSessionDownloadTaskPtr downloadTaskWithRequest(const NSURLRequest &request,
                                                      NSURLSessionDownloadTask::CompletionHandler completionHandler);

  const NSURLSessionConfiguration &configuration() const { return m_configuration; }
  const std::shared_ptr<NSOperationQueue> &delegateQueue() const { return m_queue; }
  // No new tasks; running ones are cancelled.
  void invalidateAndCancel();
  // No new tasks; running ones finish.
  void finishTasksAndInvalidate();

private:
  friend class NSURLSessionTask;
  NSURLSession(const NSURLSessionConfiguration &configuration, std::shared_ptr<NSOperationQueue> queue);
  NSURLRequest prepared(const NSURLRequest &request) const;
  template <class Task, class Handler> std::shared_ptr<Task> makeTask(const NSURLRequest &request, Handler handler);
  void taskEnded(const NSURLSessionTask *task);

  NSURLSessionConfiguration m_configuration;
  std::weak_ptr<NSURLSessionTaskDelegate> m_delegate;
  std::shared_ptr<NSOperationQueue> m_queue;
  mutable std::mutex m_mutex;
  NSUInteger m_nextIdentifier = 1;
  bool m_invalidated = false;
  std::vector<NSURLSessionTaskPtr> m_tasks; // held until they end, like the platform's session
};

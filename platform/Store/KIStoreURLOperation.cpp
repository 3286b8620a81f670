#include "Store/KIStoreURLOperation.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"
#include "Store/KSAccountStore.h"
#include "Store/KSStoreThread.h"

#include <QSet>

#include <mutex>

namespace {
NSErrorPtr operationError(NSInteger code) { return NSError::errorWithDomain(KSErrorDomain, code); }

void notBuilt(bool asked, const char *what) {
  if (!asked) return;
  static std::mutex mutex;
  static QSet<QString> told;
  std::lock_guard lock(mutex);
  if (told.contains(QLatin1String(what))) return;
  told.insert(QLatin1String(what));
  NSLog(QStringLiteral("KIPropertyListProvider: %@ is not part of this platform; ignored"), QString::fromLatin1(what));
}
} // namespace

void KIPropertyListProvider::setShouldPostFooterSectionChanged(bool post) { notBuilt(post, "footer posting"); }
void KIPropertyListProvider::setShouldProcessDialogs(bool process) { notBuilt(process, "dialog processing"); }
void KIPropertyListProvider::setShouldTriggerDownloads(bool trigger) { notBuilt(trigger, "download triggering"); }

std::optional<QVariantMap> KIPropertyListProvider::parseData(const QByteArray &data, NSErrorPtr *error) const {
  if (data.size() > kMaximumOutputBytes) {
    NSSetError(error,
               NSError::errorWithDomain(NSCocoaErrorDomain, 3840,
                                        {{NSLocalizedDescriptionKey, QStringLiteral("The answer is too large.")}}));
    return std::nullopt;
  }
  NSErrorPtr parseError;
  const QVariant plist = NSPropertyListSerialization::propertyListWithData(data, 0, nullptr, &parseError);
  if (plist.typeId() != QMetaType::QVariantMap) {
    NSSetError(error, parseError ? parseError
                                 : NSError::errorWithDomain(
                                       NSCocoaErrorDomain, 3840,
                                       {{NSLocalizedDescriptionKey, QStringLiteral("The answer is no dictionary.")}}));
    return std::nullopt;
  }
  return plist.toMap();
}

// Statuses of 400 and above are answers the operation reports (511 is read by its callers).
struct KIStoreURLOperation::Connection final : KSURLConnectionRequest {
  using KSURLConnectionRequest::KSURLConnectionRequest;
  bool sendsResponseForHTTPFailures() const override { return true; }
};

KIStoreURLOperation::KIStoreURLOperation() = default;

KIStoreURLOperation::~KIStoreURLOperation() {
  std::lock_guard lock(m_mutex);
  if (m_connection) m_connection->cancel();
}

void KIStoreURLOperation::start() {
  if (isFinished() || isExecuting()) return;
  setExecuting(true);
  if (isCancelled()) {
    finish(std::nullopt, operationError(KIStoreURLOperationErrorCancelled));
    return;
  }
  if (!m_properties) {
    finish(std::nullopt, operationError(KSErrorHTTPFailure));
    return;
  }
  auto store = KSAccountStore::defaultStore();
  if (!m_needsAuthentication || (store->activeAccount() && !(m_context && m_context->promptStyle() == 1))) {
    send();
    return;
  }
  std::weak_ptr<NSOperation> weak = weak_from_this();
  const auto context = m_context ? m_context : KSAuthenticationContext::contextForSignIn();
  store->authenticate(context, [weak](KSAuthenticateResponseType type, const KSAccountPtr &, const NSErrorPtr &) {
    auto self = std::static_pointer_cast<KIStoreURLOperation>(weak.lock());
    if (!self || self->m_done) return;
    if (self->isCancelled() || type == KSAuthenticateResponseTypeCancelled)
      self->finish(std::nullopt, operationError(KIStoreURLOperationErrorCancelled));
    else if (type != KSAuthenticateResponseTypeSignedIn)
      self->finish(std::nullopt, operationError(KIStoreURLOperationErrorAuthenticationFailed));
    else
      self->send();
  });
}

void KIStoreURLOperation::send() {
  KSMutableURLRequestProperties properties(m_properties->URLRequest());
  properties.setCorvaneStoreRequest(true);
  properties.setUserAgentComponents(m_properties->userAgentComponents());
  properties.setClientIdentifier(m_properties->clientIdentifier());
  properties.setAllowedRetryCount(m_properties->allowedRetryCount());
  if (!properties.HTTPBody().isEmpty() && properties.valueForHTTPHeaderField(QStringLiteral("Content-Type")).isNull())
    properties.setValueForHTTPHeaderField(QStringLiteral("text/xml; charset=UTF-8"), QStringLiteral("Content-Type"));
  auto connection = std::make_shared<Connection>(properties);
  {
    std::lock_guard lock(m_mutex);
    m_connection = connection;
  }
  std::weak_ptr<NSOperation> weak = weak_from_this();
  const bool started = connection->startWithConnectionResponseBlock(
      [weak](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
        auto self = std::static_pointer_cast<KIStoreURLOperation>(weak.lock());
        if (!self || self->m_done) return;
        if (error) {
          const bool cancelled = error->domain() == NSURLErrorDomain && error->code() == NSURLErrorCancelled;
          self->finish(std::nullopt, cancelled ? operationError(KIStoreURLOperationErrorCancelled) : error);
          return;
        }
        // Only the status and the size go to the log, never the answer.
        self->report([response](KIStoreURLOperationDelegate &d, const KIStoreURLOperationPtr &op) {
          d.didReceiveResponse(op, response);
        });
        if (response->statusCode() < 200 || response->statusCode() > 299) {
          NSLog(QStringLiteral("KIStoreURLOperation: status %@, %@ bytes"), QString::number(response->statusCode()),
                QString::number(response->bodyData().size()));
          self->finish(std::nullopt, NSError::errorWithDomain(KSErrorDomain, KSErrorHTTPFailure,
                                                              {{KSErrorHTTPStatusCodeKey, response->statusCode()}}));
          return;
        }
        NSErrorPtr parseError;
        auto output = self->m_provider->parseData(response->bodyData(), &parseError);
        self->finish(output, output ? nullptr : parseError);
      });
  if (!started) finish(std::nullopt, operationError(KSErrorHTTPFailure));
}

void KIStoreURLOperation::cancel() {
  NSOperation::cancel();
  KSURLConnectionRequestPtr connection;
  {
    std::lock_guard lock(m_mutex);
    connection = m_connection;
  }
  if (connection) connection->cancel(); // reports error 16 through the block
}

void KIStoreURLOperation::report(
    std::function<void(KIStoreURLOperationDelegate &, const KIStoreURLOperationPtr &)> call) {
  auto self = std::static_pointer_cast<KIStoreURLOperation>(shared_from_this());
  auto run = [self, call] {
    if (auto delegate = self->m_delegate.lock()) call(*delegate, self);
  };
  if (m_messageMainThread)
    dispatch_async(dispatch_get_main_queue(), run);
  else
    run();
}

void KIStoreURLOperation::finish(const std::optional<QVariantMap> &output, const NSErrorPtr &error) {
  if (m_done.exchange(true)) return;
  if (output)
    report([output](KIStoreURLOperationDelegate &d, const KIStoreURLOperationPtr &op) {
      d.finishedWithOutput(op, *output);
    });
  else
    report([error](KIStoreURLOperationDelegate &d, const KIStoreURLOperationPtr &op) { d.failedWithError(op, error); });
  setExecuting(false);
  setFinished(true);
}

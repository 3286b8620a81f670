#include "QVCloudSyncErrorHandler.h"

#include "QVCloudSyncController.h"

#include "Foundation/NSLocalizedString.h"

void QVCloudSyncErrorHandle::handleError(const QVCloudSyncErrorPtr &error,
                                         const std::shared_ptr<QVCloudSyncController> &controller) {
  m_controller = controller;
  m_error = error;
  resolveError();
}

void QVCloudSyncErrorHandle::cleanup() {
  m_controller.reset();
  m_error.reset();
  m_completion = nullptr;
}

void QVCloudSyncErrorHandle::complete(bool resolved) {
  auto keep = shared_from_this(); // the completion may drop the last reference
  if (auto completion = m_completion) completion(*this, resolved);
}

QVAlertCloudSyncErrorHandle::QVAlertCloudSyncErrorHandle() {
  m_userInfo.insert(kQVCloudSyncErrorHandleUserInfoKey_Title, NSLocalizedString(QStringLiteral("Bookmark_Sync_Title")));
  m_userInfo.insert(kQVCloudSyncErrorHandleUserInfoKey_Cancel,
                    NSLocalizedString(QStringLiteral("Bookmark_Sync_Button_DontSync")));
  m_userInfo.insert(kQVCloudSyncErrorHandleUserInfoKey_Accept,
                    NSLocalizedString(QStringLiteral("Bookmark_Sync_Button_Sync")));
}

QString QVAlertCloudSyncErrorHandle::message() const {
  const QString message = text(kQVCloudSyncErrorHandleUserInfoKey_Message);
  if (!m_error || m_error->code() != QVCloudSyncErrorStoreAccountMismatch) return message;
  const QString previous = m_error->previousStoreAccountKey(), current = m_error->currentStoreAccountKey();
  if (!previous.isEmpty() && !current.isEmpty()) {
    // Account names are the user's; only the two %@ of the format take them.
    QString out = message;
    const qsizetype first = out.indexOf(QLatin1String("%@"));
    if (first < 0) return out;
    out.replace(first, 2, previous);
    const qsizetype second = out.indexOf(QLatin1String("%@"), first + previous.size());
    if (second >= 0) out.replace(second, 2, current);
    return out;
  }
  const QString alternative = text(kQVCloudSyncErrorHandlerUserInfoKey_AltMessage);
  return alternative.isEmpty() ? message : alternative;
}

void QVAlertCloudSyncErrorHandle::resolveError() {
  auto self = std::dynamic_pointer_cast<QVAlertCloudSyncErrorHandle>(shared_from_this());
  m_alertView = std::make_shared<UIAlertView>(text(kQVCloudSyncErrorHandleUserInfoKey_Title), message(),
                                              std::static_pointer_cast<UIAlertViewDelegate>(self),
                                              text(kQVCloudSyncErrorHandleUserInfoKey_Cancel),
                                              QStringList{text(kQVCloudSyncErrorHandleUserInfoKey_Accept)});
  m_alertView->show();
}

void QVAlertCloudSyncErrorHandle::clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  if (alertView != m_alertView) return;
  auto keep = shared_from_this();
  const bool accepted = buttonIndex != alertView->cancelButtonIndex();
  if (m_controller && m_error)
    m_controller->resolveError(m_error, accepted ? QVCloudSyncErrorResolutionRetry : QVCloudSyncErrorResolutionCancel);
  m_alertView.reset();
  complete(accepted);
  cleanup();
}

void QVBlockCloudSyncErrorHandle::resolveError() {
  if (m_resolution) m_resolution();
  complete(true);
}

std::shared_ptr<QVCloudSyncErrorHandler> QVCloudSyncErrorHandler::initWithGenericHandles() {
  auto handler = std::make_shared<QVCloudSyncErrorHandler>();
  handler->setHandle(noStoreAccountHandle(), QVCloudSyncErrorDomain, QVCloudSyncErrorNoStoreAccount);
  handler->setHandle(storeAccountNeedSignInHandle(), QVCloudSyncErrorDomain, QVCloudSyncErrorStoreAccountLoggedOut);
  handler->setHandle(storeAccountMismatchHandle(), QVCloudSyncErrorDomain, QVCloudSyncErrorStoreAccountMismatch);
  handler->setHandle(storeAccountNeedSignInHandle(), QVCloudSyncErrorDomain,
                     QVCloudSyncErrorStoreAccountSessionExpired);
  return handler;
}

QString QVCloudSyncErrorHandler::handleKeyForErrorDomain(const QString &domain, NSInteger code) {
  return QStringLiteral("%1|%2").arg(domain).arg(code);
}

void QVCloudSyncErrorHandler::setHandle(const QVCloudSyncErrorHandlePtr &handle, const QString &domain,
                                        NSInteger code) {
  if (handle)
    m_handles.insert(handleKeyForErrorDomain(domain, code), handle);
  else
    m_handles.remove(handleKeyForErrorDomain(domain, code));
}

QVCloudSyncErrorHandlePtr QVCloudSyncErrorHandler::handleForErrorDomain(const QString &domain, NSInteger code) const {
  return m_handles.value(handleKeyForErrorDomain(domain, code));
}

bool QVCloudSyncErrorHandler::canHandleError(const NSErrorPtr &error) const {
  return error && handleForErrorDomain(error->domain(), error->code());
}

void QVCloudSyncErrorHandler::handleError(const QVCloudSyncErrorPtr &error,
                                          const std::shared_ptr<QVCloudSyncController> &controller,
                                          QVCloudSyncErrorHandle::CompletionBlock completion) {
  if (!error) return;
  const auto handle = handleForErrorDomain(error->domain(), error->code());
  if (!handle) return;
  handle->setCompletionBlock(std::move(completion));
  handle->handleError(error, controller);
}

std::shared_ptr<QVAlertCloudSyncErrorHandle> QVCloudSyncErrorHandler::noStoreAccountHandle() {
  auto handle = std::make_shared<QVAlertCloudSyncErrorHandle>();
  handle->userInfo().insert(kQVCloudSyncErrorHandleUserInfoKey_Message,
                            NSLocalizedString(QStringLiteral("Bookmark_Sync_First_Launch")));
  return handle;
}

std::shared_ptr<QVAlertCloudSyncErrorHandle> QVCloudSyncErrorHandler::storeAccountNeedSignInHandle() {
  auto handle = std::make_shared<QVAlertCloudSyncErrorHandle>();
  handle->userInfo().insert(kQVCloudSyncErrorHandleUserInfoKey_Title,
                            NSLocalizedString(QStringLiteral("Bookmark_Sync_Authorization_Title")));
  handle->userInfo().insert(kQVCloudSyncErrorHandleUserInfoKey_Message,
                            NSLocalizedString(QStringLiteral("Bookmark_Sync_Authorization_Message")));
  handle->userInfo().insert(kQVCloudSyncErrorHandleUserInfoKey_Accept,
                            NSLocalizedString(QStringLiteral("Bookmark_Sync_Authorization_Continue")));
  return handle;
}

std::shared_ptr<QVAlertCloudSyncErrorHandle> QVCloudSyncErrorHandler::storeAccountMismatchHandle() {
  auto handle = std::make_shared<QVAlertCloudSyncErrorHandle>();
  handle->userInfo().insert(kQVCloudSyncErrorHandleUserInfoKey_Message,
                            NSLocalizedString(QStringLiteral("Bookmark_Sync_Dsid_Mismatch")));
  handle->userInfo().insert(kQVCloudSyncErrorHandlerUserInfoKey_AltMessage,
                            NSLocalizedString(QStringLiteral("Dsid_Bookmark_Sync_Message")));
  return handle;
}

#pragma once
// Error handles resolve one failure of the sync client: an alert that asks the user to sync or not
// (then retry or cancel through the controller), or a block. The handler maps domain and code to
// a handle; the generic handles cover the store-account errors.

#include "QVCloudSyncError.h"

#include "UIKit/UIAlertView.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QVCloudSyncController;
class QVCloudSyncErrorHandle;
using QVCloudSyncErrorHandlePtr = std::shared_ptr<QVCloudSyncErrorHandle>;

inline const QString kQVCloudSyncErrorHandleUserInfoKey_Title = QStringLiteral("kQVCloudSyncErrorHandleUserInfoKey_Title");
inline const QString kQVCloudSyncErrorHandleUserInfoKey_Message =
    QStringLiteral("kQVCloudSyncErrorHandleUserInfoKey_Message");
inline const QString kQVCloudSyncErrorHandlerUserInfoKey_AltMessage =
    QStringLiteral("kQVCloudSyncErrorHandlerUserInfoKey_AltMessage");
inline const QString kQVCloudSyncErrorHandleUserInfoKey_Cancel =
    QStringLiteral("kQVCloudSyncErrorHandleUserInfoKey_Cancel");
inline const QString kQVCloudSyncErrorHandleUserInfoKey_Accept =
    QStringLiteral("kQVCloudSyncErrorHandleUserInfoKey_Accept");

class QVCloudSyncErrorHandle : public std::enable_shared_from_this<QVCloudSyncErrorHandle> {
public:
  using CompletionBlock = std::function<void(QVCloudSyncErrorHandle &handle, bool resolved)>;

  virtual ~QVCloudSyncErrorHandle() = default;

  QVariantMap &userInfo() { return m_userInfo; }
  const std::shared_ptr<QVCloudSyncController> &controller() const { return m_controller; }
  const QVCloudSyncErrorPtr &error() const { return m_error; }
  void setCompletionBlock(CompletionBlock block) { m_completion = std::move(block); }

  // Keeps the controller and the error while it resolves.
  void handleError(const QVCloudSyncErrorPtr &error, const std::shared_ptr<QVCloudSyncController> &controller);
  virtual void resolveError() {}
  void cleanup();

protected:
  void complete(bool resolved);

  QVariantMap m_userInfo;
  std::shared_ptr<QVCloudSyncController> m_controller;
  QVCloudSyncErrorPtr m_error;
  CompletionBlock m_completion;
};

class QVAlertCloudSyncErrorHandle : public QVCloudSyncErrorHandle, public UIAlertViewDelegate {
public:
  // The default title and buttons.
  QVAlertCloudSyncErrorHandle();

  const UIAlertViewPtr &alertView() const { return m_alertView; }
  void resolveError() override;
  // The message; for -1003 the format filled with both account names, or the alternative message
  // when a name is missing.
  virtual QString message() const;

  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;

protected:
  QString text(const QString &key) const { return m_userInfo.value(key).toString(); }

private:
  UIAlertViewPtr m_alertView;
};

class QVBlockCloudSyncErrorHandle : public QVCloudSyncErrorHandle {
public:
  void setErrorResolutionBlock(std::function<void()> block) { m_resolution = std::move(block); }
  // Runs the block, then completes as resolved; the block does what the controller needs.
  void resolveError() override;

private:
  std::function<void()> m_resolution;
};

class QVCloudSyncErrorHandler {
public:
  QVCloudSyncErrorHandler() = default;
  // With the handles of -1001 to -1004.
  static std::shared_ptr<QVCloudSyncErrorHandler> initWithGenericHandles();

  void setHandle(const QVCloudSyncErrorHandlePtr &handle, const QString &domain, NSInteger code);
  QVCloudSyncErrorHandlePtr handleForErrorDomain(const QString &domain, NSInteger code) const;
  static QString handleKeyForErrorDomain(const QString &domain, NSInteger code);
  QList<QVCloudSyncErrorHandlePtr> allHandles() const { return m_handles.values(); }
  bool canHandleError(const NSErrorPtr &error) const;
  // Nothing without a handle (callers ask canHandleError first).
  void handleError(const QVCloudSyncErrorPtr &error, const std::shared_ptr<QVCloudSyncController> &controller,
                   QVCloudSyncErrorHandle::CompletionBlock completion);

  static std::shared_ptr<QVAlertCloudSyncErrorHandle> noStoreAccountHandle();
  static std::shared_ptr<QVAlertCloudSyncErrorHandle> storeAccountNeedSignInHandle();
  static std::shared_ptr<QVAlertCloudSyncErrorHandle> storeAccountMismatchHandle();

private:
  QMap<QString, QVCloudSyncErrorHandlePtr> m_handles;
};

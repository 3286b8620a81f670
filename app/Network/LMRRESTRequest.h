#pragma once
// The one transport of the teacher web API: a JSON store request carrying the teacher session's
// cookies and the course-version header. It answers HTTP failures as responses; only 412 becomes
// an error here (with an optional alert), no connection ends it before sending (with an optional
// alert), and a 403 leads to one silent re-login and exactly one resend. The caller maps every
// other status with LMRNetworkHelper. Every outcome arrives on the main queue.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Store/KSURLConnectionRequest.h"
#include "Teacher/LMRModelObject.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class LMRRESTRequest;
using LMRRESTRequestPtr = std::shared_ptr<LMRRESTRequest>;

// Alerts a request leaves out (dialogOptions).
enum LMRRESTDialogOptions : quint32 {
  LMRRESTDialogSuppressConflictAlert = 1,
  LMRRESTDialogSuppressOfflineAlert = 2,
};
inline constexpr quint32 LMRRESTDialogSuppressAll = 3;

class LMRRESTRequest : public KSURLConnectionRequest {
public:
  // (response, error): exactly one of them, except a transport error, which may carry both.
  using CompletionBlock = std::function<void(const KSURLConnectionResponsePtr &, const NSErrorPtr &)>;

  // Use the factories.
  explicit LMRRESTRequest(const KSURLRequestProperties &properties);
  ~LMRRESTRequest() override;

  // Factories; none starts the request. A negative timeout selects the default (60 s for PUT and
  // POST, 30 s otherwise).
  static LMRRESTRequestPtr requestForVerb(const QString &verb, const NSURL &url); // options 3
  static LMRRESTRequestPtr requestForVerb(const QString &verb, const NSURL &url, quint32 options);
  static LMRRESTRequestPtr requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                          quint32 options);
  static LMRRESTRequestPtr requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                          const QVariantMap &extraHeaders, quint32 options);
  static LMRRESTRequestPtr requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                          const QVariantMap &extraHeaders, quint32 options, double timeout);
  // The builder every factory ends in. With a course id the version header is that cached course's
  // version; without one, the session's current course's.
  static LMRRESTRequestPtr requestForVerb(const QString &verb, const QByteArray &data, const NSURL &url,
                                          const QVariantMap &extraHeaders, quint32 options, const QString &courseID,
                                          double timeout);

  // requestForVerb:bodyObject:...: a model object as the JSON body, by the session's object mapper: with
  // `escapeStrings` (the shorter forms) the standard writer, else the mapper's own. Without an object, the body-less
  // request with those options.
  static LMRRESTRequestPtr requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                    const NSURL &url, quint32 options);
  static LMRRESTRequestPtr requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                    const NSURL &url, const QVariantMap &extraHeaders, quint32 options);
  static LMRRESTRequestPtr requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                    const NSURL &url, const QVariantMap &extraHeaders,
                                                    bool escapeStrings, quint32 options);
  static LMRRESTRequestPtr requestForVerbBodyObject(const QString &verb, const LMRModelObjectPtr &bodyObject,
                                                    const NSURL &url, const QVariantMap &extraHeaders,
                                                    bool escapeStrings, quint32 options, double timeout);

  // Sends the request; called once. `completion` runs exactly once, or never when a re-login
  // fails and no completion is kept.
  void startWithConnectionResponseBlock(CompletionBlock completion);
  void sendAuthenticationRequest();
  void retryRequest();

  QString RESTVerb() const;
  bool sendsResponseForHTTPFailures() const override { return true; }

  bool automaticallyReauthenticate() const { return m_automaticallyReauthenticate; }
  void setAutomaticallyReauthenticate(bool value) { m_automaticallyReauthenticate = value; }
  bool invalidUrl() const { return m_invalidUrl; }
  void setInvalidUrl(bool value) { m_invalidUrl = value; }
  quint32 dialogOptions() const { return m_dialogOptions; }
  void setDialogOptions(quint32 options) { m_dialogOptions = options; }
  const CompletionBlock &responseBlockForRetry() const { return m_responseBlockForRetry; }
  const QByteArray &dataForRetry() const { return m_dataForRetry; }
  void setDataForRetry(const QByteArray &data) { m_dataForRetry = data; }
  const LMRRESTRequestPtr &childRequest() const { return m_childRequest; }

  // Method, URL and header names; cookie values and the body are left out.
  QString description() const;

private:
  void handleResponse(const KSURLConnectionResponsePtr &response, const NSErrorPtr &error);
  void deliver(const KSURLConnectionResponsePtr &response);
  void deliverError(const NSErrorPtr &error);
  std::shared_ptr<LMRRESTRequest> self();

  bool m_automaticallyReauthenticate = true;
  bool m_invalidUrl = false;
  quint32 m_dialogOptions = LMRRESTDialogSuppressAll;
  CompletionBlock m_responseBlockForRetry;
  QByteArray m_dataForRetry;
  LMRRESTRequestPtr m_childRequest;
};

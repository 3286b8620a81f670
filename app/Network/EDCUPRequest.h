#pragma once
// The store-authenticated request of the course directory and student services: one HTTP request
// through the store connection, which adds the store identity inside its credential scope. When
// the server answers that the user is not authorised and the caller allows it, the request signs
// in with the store once and sends itself again. Callbacks arrive on the store thread.

#include "Foundation/NSDate.h"
#include "Store/KSAuthenticateRequest.h"
#include "Store/KSURLConnectionRequest.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class EDCUPRequest;
using EDCUPRequestPtr = std::shared_ptr<EDCUPRequest>;

inline const QString kEDCUPRequestErrorDomain = QStringLiteral("com.zelvar.lumora.edcuprequest");
enum EDCUPRequestError : NSInteger {
  EDCUPRequestErrorFailed = -1000,
  EDCUPRequestErrorSignInCancelled = -999,
  EDCUPRequestErrorSignInFailed = -998,
  EDCUPRequestErrorNotAuthorized = -997,
};

class EDCUPRequestDelegate {
public:
  virtual ~EDCUPRequestDelegate() = default;
  // request:didFinishWithData:error: — the body (nullopt for none) and an error or null.
  virtual void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                                 const NSErrorPtr &error) = 0;
  // urlConnectionRequest:didReceiveResponse:, forwarded as soon as the answer arrives.
  virtual void didReceiveResponse(const KSURLConnectionRequestPtr &connection,
                                  const KSURLConnectionResponsePtr &response) {
    (void)connection, (void)response;
  }
};

class EDCUPRequest : public KSURLConnectionRequestDelegate,
                     public KSAuthenticateRequestDelegate,
                     public std::enable_shared_from_this<EDCUPRequest> {
public:
  EDCUPRequest() = default;
  ~EDCUPRequest() override;

  void setDelegate(std::weak_ptr<EDCUPRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const NSURL &requestURL() const { return m_url; }
  void setRequestURL(const NSURL &url) { m_url = url; }
  const QString &requestMethod() const { return m_method; }
  void setRequestMethod(const QString &method) { m_method = method; }
  const QString &requestContentType() const { return m_contentType; }
  void setRequestContentType(const QString &type) { m_contentType = type; }
  const QString &requestBody() const { return m_body; }
  void setRequestBody(const QString &body) { m_body = body; }
  bool shouldProcessAuthResponse() const { return m_processAuth; }
  void setShouldProcessAuthResponse(bool process) { m_processAuth = process; }
  bool alwaysPromptForAuthRequest() const { return m_alwaysPrompt; }
  void setAlwaysPromptForAuthRequest(bool prompt) { m_alwaysPrompt = prompt; }
  bool isTeacherRequest() const { return m_teacher; }
  void setTeacherRequest(bool teacher) { m_teacher = teacher; }

  const KSURLConnectionRequestPtr &connection() const { return m_connection; }
  const KSAuthenticateRequestPtr &authRequest() const { return m_authRequest; }
  qint32 responseStatus() const { return m_status; }
  const std::optional<QByteArray> &responseData() const { return m_data; }

  // False when nothing was sent (no URL or method, no network, the connection did not start); no
  // delegate call follows then.
  bool send();
  void sendAuthenticationRequest();

  // Method, content type, URL and header names; credential values and the body are left out.
  QString description() const;

  // What the shell shows when the server refuses this client's version (on the main thread);
  // without one it is logged once.
  static void setUnsupportedClientVersionPresenter(std::function<void()> presenter);

  // Factories. Each answers nil when an input is missing or no URL can be formed; none sends. Values
  // put into URL templates are percent-encoded, identifiers holding "/", "?", "#" or ".." are
  // refused, and a $HOSTNAME is taken only when it is a trusted store host.
  static EDCUPRequestPtr requestWithURL(const NSURL &url);
  static EDCUPRequestPtr requestForCourseWithURL(const NSURL &url, const QString &version, const QVariantMap &options);
  static EDCUPRequestPtr requestForEnrollmentPreviewWithCode(const QString &code);
  static EDCUPRequestPtr requestForEnrollmentURLWithCode(const QString &code);
  static EDCUPRequestPtr requestForEnrollmentWithJoinURL(const NSURL &url);
  static EDCUPRequestPtr requestForEnrollmentWithURL(const NSURL &url);
  static EDCUPRequestPtr requestForUnenrollWithCourseID(const QString &courseID, const QString &hostname);
  static EDCUPRequestPtr requestForStudentProfile();
  // Discussion services at the student templates; JSON bodies for the writes.
  static EDCUPRequestPtr requestForDiscussionCreateWithDictionary(const QVariantMap &dictionary);
  static EDCUPRequestPtr requestForDiscussionsGetWithCourseID(const QString &courseID, const QString &hostname,
                                                              const QString &postID);
  static EDCUPRequestPtr requestForRepliesGetWithCourseID(const QString &courseID, const QString &hostname,
                                                          const QString &discussionID);
  static EDCUPRequestPtr requestForReplyCreateWithDictionary(const QVariantMap &dictionary);
  static EDCUPRequestPtr requestForDiscussionStatusWithCourseID(const QString &courseID, const QString &hostname);
  // PUT of the read statuses to the student status URL (a student's statuses never go through the
  // teacher service).
  static EDCUPRequestPtr requestForDiscussionStatusUpdateWithCourseID(const QString &courseID, const QString &hostname,
                                                                      const QVariantList &statuses);
  static EDCUPRequestPtr requestForDiscussionRedactWithCourseID(const QString &courseID, const QString &hostname,
                                                                const QString &discussionID);
  static EDCUPRequestPtr requestForReplyRedactWithCourseID(const QString &courseID, const QString &hostname,
                                                           const QString &discussionID, const QString &replyID);
  static EDCUPRequestPtr requestForFollowedDiscussionsWithCourseID(const QString &courseID, const QString &hostname);
  static EDCUPRequestPtr requestForFollowedPostsWithCourseID(const QString &courseID, const QString &hostname);
  static EDCUPRequestPtr requestForFollowDiscussionWithDiscussionID(const QString &discussionID,
                                                                    const QString &courseID, const QString &hostname);
  static EDCUPRequestPtr requestForUnfollowDiscussionWithDiscussionID(const QString &discussionID,
                                                                      const QString &courseID, const QString &hostname);
  static EDCUPRequestPtr requestForFollowPostWithPostID(const QString &postID, const QString &courseID,
                                                        const QString &hostname);
  static EDCUPRequestPtr requestForUnfollowPostWithPostID(const QString &postID, const QString &courseID,
                                                          const QString &hostname);
  static EDCUPRequestPtr requestForCourseNameWithAuditURL(const NSURL &auditURL);
  static EDCUPRequestPtr requestForEnrollmentWithAuditURL(const NSURL &auditURL);
  static EDCUPRequestPtr requestForStudentCourses();
  static EDCUPRequestPtr requestForStudentEnrollStates();
  static EDCUPRequestPtr requestForReportConcernWithDictionary(const QVariantMap &dictionary);
  static EDCUPRequestPtr requestForStudentCoursesWithDeviceToken(const QByteArray &token);
  static NSURL pushRequestURL();
  static EDCUPRequestPtr requestForPushRegisterWithDeviceToken(const QByteArray &token, const QString &courseID);
  static EDCUPRequestPtr requestForPushUnregisterWithDeviceToken(const QByteArray &token, const QString &courseID);
  static EDCUPRequestPtr requestForStudentPushTokens();
  // PUT of the ping template with host, course and the signed-in student each put in exactly once,
  // and the timestamp as "date".
  static EDCUPRequestPtr requestForLastAccessedPingWithCourseID(const QString &courseID, const QString &hostname,
                                                                const NSDate &timestamp);
  // The teacher session's bootstrap "auth" operation, signing in (always with the password prompt)
  // when the server refuses the store identity.
  static EDCUPRequestPtr requestForTeacherLogin();

  // The store connection's and the sign-in's callbacks.
  void didReceiveResponse(const KSURLConnectionRequestPtr &connection,
                          const KSURLConnectionResponsePtr &response) override;
  void requestDidFinish(const KSURLConnectionRequestPtr &connection) override;
  void didFailWithError(const KSURLConnectionRequestPtr &connection, const NSErrorPtr &error) override;
  void didReceiveResponse(const KSAuthenticateRequestPtr &request, const KSAuthenticateResponsePtr &response) override;

private:
  void answered();
  void deliver(const std::optional<QByteArray> &data, const NSErrorPtr &error);
  static NSErrorPtr error(EDCUPRequestError code);

  std::weak_ptr<EDCUPRequestDelegate> m_delegate;
  NSURL m_url;
  QString m_method;
  QString m_contentType;
  QString m_body;
  bool m_processAuth = false;
  bool m_alwaysPrompt = false;
  bool m_teacher = false;
  KSURLConnectionRequestPtr m_connection;
  KSAuthenticateRequestPtr m_authRequest;
  qint32 m_status = 0;
  std::optional<QByteArray> m_data;
};

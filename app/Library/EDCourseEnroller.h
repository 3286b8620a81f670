#pragma once
// Enrols the student in one course known by an enrolment code or by an audit URL: a short chain of
// store-authenticated requests, optionally a confirmation alert, then the course URL, a failure or
// a cancellation for the delegate. Audit and enrolment URLs keep their scheme and are followed only
// where isTrustedEnrollmentURL allows. No thread of its own: the chain goes on on the threads the
// requests answer on.

#include "Network/EDCUPRequest.h"
#include "UIKit/UIAlertView.h"

#include <QString>

#include <memory>
#include <mutex>

class EDCourseEnroller;
using EDCourseEnrollerPtr = std::shared_ptr<EDCourseEnroller>;

inline constexpr NSInteger kEDCourseEnrollerAuditConfirmAlertTag = 17017;

class EDCourseEnrollerDelegate {
public:
  virtual ~EDCourseEnrollerDelegate() = default;
  virtual void enrollerDidEnroll(const EDCourseEnrollerPtr &enroller, const NSURL &courseURL) = 0;
  // Optional: a delegate that leaves them out hears nothing of failures or cancellations.
  virtual void enrollerDidFail(const EDCourseEnrollerPtr &enroller) { (void)enroller; }
  virtual void enrollerDidCancel(const EDCourseEnrollerPtr &enroller) { (void)enroller; }
  // Which optional methods this delegate answers, asked once when it is set.
  virtual bool respondsToEnrollerDidFail() const { return true; }
  virtual bool respondsToEnrollerDidCancel() const { return true; }
};

class EDCourseEnroller : public EDCUPRequestDelegate,
                         public UIAlertViewDelegate,
                         public std::enable_shared_from_this<EDCourseEnroller> {
public:
  // initWithEnrollmentCode: and initWithAuditURL:suppressUserInvolvement:.
  static EDCourseEnrollerPtr enrollerWithEnrollmentCode(const QString &code);
  static EDCourseEnrollerPtr enrollerWithAuditURL(const NSURL &auditURL, bool suppressUserInvolvement);
  EDCourseEnroller() = default;
  ~EDCourseEnroller() override;

  const QString &code() const { return m_code; }
  const NSURL &auditURL() const { return m_auditURL; }
  bool suppressUserInvolvement() const { return m_suppressUserInvolvement; }
  void setSuppressUserInvolvement(bool suppress) { m_suppressUserInvolvement = suppress; }
  std::shared_ptr<EDCourseEnrollerDelegate> delegate() const;
  void setDelegate(const std::weak_ptr<EDCourseEnrollerDelegate> &delegate);

  EDCUPRequestPtr enrollURLRequest() const;
  EDCUPRequestPtr nameRequest() const;
  EDCUPRequestPtr enrollRequest() const;

  // Begins the chain on the calling thread.
  void start();

  // A URL the enroller follows: on the host of one of the store bag's URLs, or on a trusted store
  // host and matching the bag's course-feed, audit or enrolment pattern.
  static bool isTrustedEnrollmentURL(const NSURL &url);
  // The name as the confirmation shows it: at most 100 characters, then "…".
  static QString displayedCourseName(const QString &name);

  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;
  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;

private:
  enum class Outcome { Failed, Cancelled };
  void report(Outcome outcome);
  void clearAllRequests();
  // Sends `request` as the enroller's; false when it was nil, untrusted or not sent.
  bool send(const EDCUPRequestPtr &request);
  void showConfirmation(const QString &courseName);

  QString m_code;
  NSURL m_auditURL;
  bool m_suppressUserInvolvement = false;

  mutable std::mutex m_mutex;
  std::weak_ptr<EDCourseEnrollerDelegate> m_delegate;
  bool m_delegateDidFail = false;
  bool m_delegateDidCancel = false;
  EDCUPRequestPtr m_enrollURLRequest;
  EDCUPRequestPtr m_nameRequest;
  EDCUPRequestPtr m_enrollRequest;
  UIAlertViewPtr m_alert;
};

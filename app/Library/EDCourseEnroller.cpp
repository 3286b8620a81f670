#include "Library/EDCourseEnroller.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "Library/EDUtil.h"
#include "Network/EDStoreBagController.h"

#include "Store/KSCredentialScope.h"

#include <QStringDecoder>

namespace {

constexpr qsizetype kMaximumShownNameLength = 100;

// The body as trimmed text; nullopt when it is not UTF-8.
std::optional<QString> trimmedText(const std::optional<QByteArray> &data) {
  if (!data) return QString();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(*data);
  if (decoder.hasError()) return std::nullopt;
  return text.trimmed();
}

const QString kAuditPatternKey = QStringLiteral("ostrane-audit-pattern");
const QString kEnrollPatternKey = QStringLiteral("ostrane-enroll-extract-code-pattern");

// A URL the chain can go on with: it has a scheme and a host.
NSURL usableURL(const QString &text) {
  const NSURL url = NSURL::URLWithString(text);
  if (url.isNil() || url.scheme().isEmpty() || url.host().isEmpty()) return {};
  return url;
}

} // namespace

EDCourseEnrollerPtr EDCourseEnroller::enrollerWithEnrollmentCode(const QString &code) {
  auto enroller = std::make_shared<EDCourseEnroller>();
  enroller->m_code = code;
  return enroller;
}

EDCourseEnrollerPtr EDCourseEnroller::enrollerWithAuditURL(const NSURL &auditURL, bool suppressUserInvolvement) {
  auto enroller = std::make_shared<EDCourseEnroller>();
  enroller->m_auditURL = auditURL;
  enroller->m_suppressUserInvolvement = suppressUserInvolvement;
  return enroller;
}

EDCourseEnroller::~EDCourseEnroller() = default;

std::shared_ptr<EDCourseEnrollerDelegate> EDCourseEnroller::delegate() const {
  std::lock_guard lock(m_mutex);
  return m_delegate.lock();
}

void EDCourseEnroller::setDelegate(const std::weak_ptr<EDCourseEnrollerDelegate> &delegate) {
  const auto strong = delegate.lock();
  std::lock_guard lock(m_mutex);
  // Asked once per delegate: the same one again keeps what it answered.
  if (!m_delegate.owner_before(delegate) && !delegate.owner_before(m_delegate)) return;
  m_delegate = delegate;
  m_delegateDidFail = strong && strong->respondsToEnrollerDidFail();
  m_delegateDidCancel = strong && strong->respondsToEnrollerDidCancel();
}

EDCUPRequestPtr EDCourseEnroller::enrollURLRequest() const {
  std::lock_guard lock(m_mutex);
  return m_enrollURLRequest;
}

EDCUPRequestPtr EDCourseEnroller::nameRequest() const {
  std::lock_guard lock(m_mutex);
  return m_nameRequest;
}

EDCUPRequestPtr EDCourseEnroller::enrollRequest() const {
  std::lock_guard lock(m_mutex);
  return m_enrollRequest;
}

bool EDCourseEnroller::isTrustedEnrollmentURL(const NSURL &url) {
  if (url.isNil() || url.host().isEmpty()) return false;
  const QString host = url.host().toLower();
  // The bag's patterns begin with ".*", which any host could satisfy: a match counts only on a
  // trusted store host.
  if (KSCredentialScope().isTrustedHost(host) && (EDUtil::isCourseFeedURL(url.absoluteString()) ||
                                                  EDUtil::matchesBagPattern(kAuditPatternKey, url.absoluteString()) ||
                                                  EDUtil::matchesBagPattern(kEnrollPatternKey, url.absoluteString())))
    return true;
  const auto bag = EDStoreBagController::sharedInstance();
  for (const QString &key : EDStoreBagController::bagKeys()) {
    const QVariant value = bag->cachedValueForKey(key);
    if (value.typeId() != QMetaType::QString) continue;
    const QString text = value.toString();
    // Templates and patterns name no host of their own.
    if (text.contains(u'$') || text.contains(u'\\') || text.startsWith(QLatin1String(".*"))) continue;
    const NSURL bagURL = NSURL::URLWithString(text);
    if (!bagURL.isNil() && bagURL.host().toLower() == host) return true;
  }
  return false;
}

QString EDCourseEnroller::displayedCourseName(const QString &name) {
  if (name.size() <= kMaximumShownNameLength) return name;
  return name.left(kMaximumShownNameLength) + QChar(0x2026);
}

void EDCourseEnroller::start() {
  EDCUPRequestPtr request;
  {
    std::lock_guard lock(m_mutex);
    if (!m_code.isNull()) {
      request = m_enrollURLRequest = EDCUPRequest::requestForEnrollmentURLWithCode(m_code);
    } else if (!m_auditURL.isNil() && m_suppressUserInvolvement) {
      if (isTrustedEnrollmentURL(m_auditURL))
        request = m_enrollRequest = EDCUPRequest::requestForEnrollmentWithAuditURL(m_auditURL);
    } else if (!m_auditURL.isNil()) {
      if (isTrustedEnrollmentURL(m_auditURL))
        request = m_nameRequest = EDCUPRequest::requestForCourseNameWithAuditURL(m_auditURL);
    }
    if (!request && !m_auditURL.isNil() && !isTrustedEnrollmentURL(m_auditURL))
      NSLog(QStringLiteral("EDCourseEnroller: not following an audit URL on host %@"), m_auditURL.host());
  }
  if (!send(request)) {
    report(Outcome::Failed);
    clearAllRequests();
  }
}

bool EDCourseEnroller::send(const EDCUPRequestPtr &request) {
  if (!request) return false;
  request->setDelegate(weak_from_this());
  return request->send();
}

void EDCourseEnroller::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                                         const NSErrorPtr &error) {
  if (error) {
    report(Outcome::Failed);
    return;
  }
  const std::optional<QString> text = trimmedText(data);
  if (!text) {
    report(Outcome::Failed);
    return;
  }
  bool isName = false, isEnrollURL = false;
  {
    std::lock_guard lock(m_mutex);
    isName = request && request == m_nameRequest;
    isEnrollURL = request && request == m_enrollURLRequest;
  }
  if (isName) {
    showConfirmation(displayedCourseName(*text));
    return;
  }
  if (isEnrollURL) {
    const NSURL enrollmentURL = usableURL(*text);
    EDCUPRequestPtr next;
    if (isTrustedEnrollmentURL(enrollmentURL)) {
      next = EDCUPRequest::requestForEnrollmentWithURL(enrollmentURL);
    } else if (!enrollmentURL.isNil()) {
      NSLog(QStringLiteral("EDCourseEnroller: not following an enrolment URL on host %@"), enrollmentURL.host());
    }
    {
      std::lock_guard lock(m_mutex);
      m_enrollRequest = next;
    }
    if (!send(next)) {
      report(Outcome::Failed);
      std::lock_guard lock(m_mutex);
      m_enrollRequest = nullptr;
    }
    return;
  }
  const NSURL courseURL = usableURL(*text);
  if (courseURL.isNil()) {
    report(Outcome::Failed);
    return;
  }
  if (auto delegate = this->delegate()) delegate->enrollerDidEnroll(shared_from_this(), courseURL);
}

void EDCourseEnroller::showConfirmation(const QString &courseName) {
  const QString title = NSLocalizedString(QStringLiteral("Audit_Confirm_Title"));
  const QString message = NSStringWithFormat(NSLocalizedString(QStringLiteral("Audit_Confirm_Body")), courseName);
  const QString cancel = NSLocalizedString(QStringLiteral("Audit_Confirm_Cancel"));
  const QString ok = NSLocalizedString(QStringLiteral("Audit_Confirm_OK"));
  // Views live on the main thread; the answer arrives on the store's.
  dispatch_async(dispatch_get_main_queue(), [weak = weak_from_this(), title, message, cancel, ok] {
    const auto self = weak.lock();
    if (!self) return;
    auto alert = std::make_shared<UIAlertView>(title, message, self, cancel, QStringList{ok});
    alert->setTag(kEDCourseEnrollerAuditConfirmAlertTag);
    {
      std::lock_guard lock(self->m_mutex);
      self->m_alert = alert;
    }
    alert->show();
  });
}

void EDCourseEnroller::clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  if (!alertView || alertView->tag() != kEDCourseEnrollerAuditConfirmAlertTag) return;
  {
    std::lock_guard lock(m_mutex);
    if (m_alert == alertView) m_alert = nullptr;
  }
  if (buttonIndex != 1) {
    report(Outcome::Cancelled);
    clearAllRequests();
    return;
  }
  EDCUPRequestPtr request;
  if (isTrustedEnrollmentURL(m_auditURL)) request = EDCUPRequest::requestForEnrollmentWithAuditURL(m_auditURL);
  if (request) request->setShouldProcessAuthResponse(true);
  {
    std::lock_guard lock(m_mutex);
    m_enrollRequest = request;
  }
  if (!send(request)) {
    report(Outcome::Failed);
    clearAllRequests();
  }
}

void EDCourseEnroller::report(Outcome outcome) {
  std::shared_ptr<EDCourseEnrollerDelegate> delegate;
  bool responds = false;
  {
    std::lock_guard lock(m_mutex);
    delegate = m_delegate.lock();
    responds = outcome == Outcome::Failed ? m_delegateDidFail : m_delegateDidCancel;
  }
  if (!delegate || !responds) return;
  // The delegate may release the enroller from inside the call.
  const auto self = shared_from_this();
  if (outcome == Outcome::Failed)
    delegate->enrollerDidFail(self);
  else
    delegate->enrollerDidCancel(self);
}

void EDCourseEnroller::clearAllRequests() {
  std::lock_guard lock(m_mutex);
  m_enrollURLRequest = nullptr;
  m_enrollRequest = nullptr;
  m_nameRequest = nullptr;
}

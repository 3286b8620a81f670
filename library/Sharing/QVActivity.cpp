#include "Sharing/QVActivity.h"

#include "Foundation/NSURL.h"
#include "Services/Pasteboard/UIPasteboard.h"
#include "UIKit/UIActivity.h"

bool QVActivity::canPerformActivityItems(const QVariantList &) const { return false; }
void QVActivity::prepareWithActivityItems(const QVariantList &) {}

void QVActivity::activityDidFinish(bool completed) {
  // Cleared first: the completion may end the sheet that holds this activity.
  if (const Completion completion = std::exchange(m_completion, {})) completion(completed);
}

bool QVActivity::hasString(const QVariantList &items) {
  for (const QVariant &item : items)
    if (item.typeId() == QMetaType::QString) return true;
  return false;
}

bool QVActivity::hasURL(const QVariantList &items) {
  for (const QVariant &item : items)
    if (item.metaType() == QMetaType::fromType<NSURL>()) return true;
  return false;
}

QString QVActivity::joinedStrings(const QVariantList &items) {
  QString joined;
  for (const QVariant &item : items)
    if (item.typeId() == QMetaType::QString) joined += item.toString();
  return joined;
}

// Mail.

QVActivityMail::~QVActivityMail() {
  if (m_mailViewController) m_mailViewController->setMailComposeDelegate({});
}

QString QVActivityMail::activityType() const { return UIActivityTypeMail; }

bool QVActivityMail::canPerformActivityItems(const QVariantList &items) const {
  return MFMailComposeViewController::canSendMail() && (hasString(items) || hasURL(items));
}

void QVActivityMail::prepareWithActivityItems(const QVariantList &items) {
  QString body;
  for (const QVariant &item : items) {
    if (item.typeId() != QMetaType::QString) continue;
    const QString text = item.toString();
    const QString start = text.trimmed().left(9).toLower();
    const bool document = start.startsWith(QLatin1String("<html")) || start.startsWith(QLatin1String("<!doctype"));
    body += document ? text : text.toHtmlEscaped().replace(u'\n', QLatin1String("<br>"));
  }
  m_mailViewController = std::make_shared<MFMailComposeViewController>();
  m_mailViewController->setMailComposeDelegate(
      std::weak_ptr<MFMailComposeViewControllerDelegate>(std::dynamic_pointer_cast<QVActivityMail>(shared_from_this())));
  m_mailViewController->setMessageBodyIsHTML(body, true);
}

void QVActivityMail::didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                                         const NSErrorPtr &) {
  controller->setMailComposeDelegate({});
  // Kept alive until the completion has run: it dismisses the composer.
  const auto composer = std::exchange(m_mailViewController, nullptr);
  activityDidFinish(result == MFMailComposeResultSent || result == MFMailComposeResultSaved);
}

// Message.

QVActivityMessage::~QVActivityMessage() {
  if (m_messageViewController) m_messageViewController->setMessageComposeDelegate({});
}

QString QVActivityMessage::activityType() const { return UIActivityTypeMessage; }

bool QVActivityMessage::canPerformActivityItems(const QVariantList &items) const {
  return MFMessageComposeViewController::canSendText() && hasString(items);
}

void QVActivityMessage::prepareWithActivityItems(const QVariantList &items) {
  m_messageViewController = std::make_shared<MFMessageComposeViewController>();
  m_messageViewController->setMessageComposeDelegate(std::weak_ptr<MFMessageComposeViewControllerDelegate>(
      std::dynamic_pointer_cast<QVActivityMessage>(shared_from_this())));
  m_messageViewController->setBody(joinedStrings(items));
}

void QVActivityMessage::messageComposeDidFinishWithResult(MFMessageComposeViewController *controller,
                                                          MessageComposeResult result) {
  controller->setMessageComposeDelegate({});
  const auto composer = std::exchange(m_messageViewController, nullptr);
  activityDidFinish(result == MessageComposeResultSent);
}

// Copy.

QString QVActivityCopy::activityType() const { return UIActivityTypeCopyToPasteboard; }

void QVActivityCopy::performActivity() {
  UIPasteboard::generalPasteboard()->setString(m_text);
  activityDidFinish(true);
}

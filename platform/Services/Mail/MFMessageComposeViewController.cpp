#include "MFMessageComposeViewController.h"

#include "Foundation/NSLog.h"
#include "Services/DeviceSettings.h"
#include "Services/Mail/MFComposeSheet.h"
#include "Services/Mail/MFMailComposeViewController.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>

MFMessageComposeViewController::MFMessageComposeViewController() = default;

bool MFMessageComposeViewController::canSendText() {
  return platform::readDeviceSettings().value(QStringLiteral("message.canSendText")).toInt() != 0;
}

void MFMessageComposeViewController::setRecipients(const QStringList &recipients) {
  m_recipients.clear();
  for (QString recipient : recipients) {
    recipient.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (!recipient.trimmed().isEmpty()) m_recipients << recipient.trimmed();
  }
  if (m_toLabel) m_toLabel->setText(m_recipients.join(QStringLiteral(", ")));
}

void MFMessageComposeViewController::setBody(const QString &body) {
  m_body = body;
  if (m_bodyLabel) m_bodyLabel->setText(m_body);
}

QByteArray MFMessageComposeViewController::messageData() const {
  QByteArray data;
  for (const QString &recipient : m_recipients) data += "To: " + recipient.toUtf8() + "\n";
  data += "\n" + m_body.toUtf8();
  return data;
}

void MFMessageComposeViewController::send() {
  const QString folder = MFMailComposeViewController::outboxDirectory();
  QSaveFile file(folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".txt"));
  bool written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly);
  if (written) {
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    written = file.write(messageData()) >= 0 && file.commit();
  }
  if (!written) {
    NSLog(QStringLiteral("message composer: the message could not be written"));
    finish(MessageComposeResultFailed);
    return;
  }
  m_lastPath = file.fileName();
  finish(MessageComposeResultSent);
}

void MFMessageComposeViewController::cancel() { finish(MessageComposeResultCancelled); }

void MFMessageComposeViewController::finish(MessageComposeResult result) {
  if (const auto delegate = messageComposeDelegate()) delegate->messageComposeDidFinishWithResult(this, result);
}

void MFMessageComposeViewController::loadView() {
  const UIViewPtr root = platform::makeComposeSheetRoot();
  m_toLabel = platform::addComposeSheetLabel(root, UIFont::systemFontOfSize(15));
  m_bodyLabel = platform::addComposeSheetLabel(root, UIFont::systemFontOfSize(14));
  m_toLabel->setText(m_recipients.join(QStringLiteral(", ")));
  m_bodyLabel->setText(m_body);
  const auto self = std::static_pointer_cast<MFMessageComposeViewController>(shared_from_this());
  const auto button = [&](const QString &title, const QString &name, void (MFMessageComposeViewController::*action)()) {
    auto b = UIButton::buttonWithType(UIButtonTypeSystem);
    b->setTitleForState(title, UIControlStateNormal);
    b->addTargetActionForControlEvents(self, name, action, UIControlEventTouchUpInside);
    root->addSubview(b);
    return b;
  };
  m_cancelButton = button(QStringLiteral("Cancel"), QStringLiteral("cancel"), &MFMessageComposeViewController::cancel);
  m_sendButton = button(QStringLiteral("Send"), QStringLiteral("send"), &MFMessageComposeViewController::send);
  m_sendButton->setEnabled(canSendText());
  setView(root);
}

void MFMessageComposeViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  if (!m_toLabel) return;
  platform::layoutComposeSheet(view(), m_cancelButton, m_sendButton, {m_toLabel, m_bodyLabel});
}

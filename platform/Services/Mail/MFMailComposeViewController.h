#pragma once
// The mail composer: a screen that shows a prepared message (recipients, subject, body) with
// Cancel and Send. There is no mail transport on the device: Send writes the message as an
// RFC 5322 file (header fields encoded, no header can be injected through a value) into
// Library/Outbox/ under the data folder, where the device's mail service picks it up. Whether mail
// can be sent at all is a device setting ("mail.canSendMail", 1 by default).

#include "Foundation/NSError.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <QString>
#include <QStringList>

#include <memory>

class MFMailComposeViewController;
using MFMailComposeViewControllerPtr = std::shared_ptr<MFMailComposeViewController>;

enum MFMailComposeResult : NSInteger {
  MFMailComposeResultCancelled = 0,
  MFMailComposeResultSaved = 1,
  MFMailComposeResultSent = 2,
  MFMailComposeResultFailed = 3,
};

class MFMailComposeViewControllerDelegate {
public:
  virtual ~MFMailComposeViewControllerDelegate() = default;
  virtual void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                                   const NSErrorPtr &error) = 0;
};

class MFMailComposeViewController : public UIViewController {
public:
  MFMailComposeViewController();

  static bool canSendMail();
  // Where sent messages go.
  static QString outboxDirectory();

  std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return m_delegate.lock(); }
  void setMailComposeDelegate(const std::weak_ptr<MFMailComposeViewControllerDelegate> &delegate) {
    m_delegate = delegate;
  }

  // Addresses that are not plain mailbox addresses (no white space, controls, commas or angle
  // brackets; one "@" with text on both sides) are dropped, logged.
  void setToRecipients(const QStringList &recipients);
  void setCcRecipients(const QStringList &recipients);
  void setBccRecipients(const QStringList &recipients);
  void setSubject(const QString &subject);
  void setMessageBodyIsHTML(const QString &body, bool isHTML);
  const QStringList &toRecipients() const { return m_to; }
  const QStringList &ccRecipients() const { return m_cc; }
  const QStringList &bccRecipients() const { return m_bcc; }
  const QString &subject() const { return m_subject; }
  const QString &messageBody() const { return m_body; }
  bool isHTML() const { return m_isHTML; }

  // The message as it is written (CRLF line ends).
  QByteArray messageData() const;
  // Writes the message and tells the delegate Sent (with the file written) or Failed.
  void send();
  void cancel();
  // The file the last Send wrote.
  const QString &lastWrittenPath() const { return m_lastPath; }

  void loadView() override;
  void viewDidLayoutSubviews() override;

  static bool isPlainAddress(const QString &address);

private:
  void finish(MFMailComposeResult result, const NSErrorPtr &error);
  void refreshLabels();

  std::weak_ptr<MFMailComposeViewControllerDelegate> m_delegate;
  QStringList m_to, m_cc, m_bcc;
  QString m_subject, m_body;
  bool m_isHTML = false;
  QString m_lastPath;
  UILabelPtr m_toLabel, m_subjectLabel, m_bodyLabel;
  UIButtonPtr m_cancelButton, m_sendButton;
};

#pragma once
// The text-message composer: a screen with the prepared recipients and body, Cancel and Send.
// There is no message transport on the device: Send writes the message as a UTF-8 text file
// (recipients, a blank line, the body) into Library/Outbox/, beside the mail composer's. Whether
// text messages can be sent at all is a device setting ("message.canSendText", 0 by default).

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <QString>
#include <QStringList>

#include <memory>

class MFMessageComposeViewController;

enum MessageComposeResult : NSInteger {
  MessageComposeResultCancelled = 0,
  MessageComposeResultSent = 1,
  MessageComposeResultFailed = 2,
};

class MFMessageComposeViewControllerDelegate {
public:
  virtual ~MFMessageComposeViewControllerDelegate() = default;
  virtual void messageComposeDidFinishWithResult(MFMessageComposeViewController *controller,
                                                 MessageComposeResult result) = 0;
};

class MFMessageComposeViewController : public UIViewController {
public:
  MFMessageComposeViewController();

  static bool canSendText();

  std::shared_ptr<MFMessageComposeViewControllerDelegate> messageComposeDelegate() const { return m_delegate.lock(); }
  void setMessageComposeDelegate(const std::weak_ptr<MFMessageComposeViewControllerDelegate> &delegate) {
    m_delegate = delegate;
  }

  // Line breaks and other controls in a recipient are dropped: each stays on its own line.
  void setRecipients(const QStringList &recipients);
  void setBody(const QString &body);
  const QStringList &recipients() const { return m_recipients; }
  const QString &body() const { return m_body; }

  QByteArray messageData() const;
  // Writes the message and tells the delegate Sent, or Failed when it cannot be written.
  void send();
  void cancel();
  const QString &lastWrittenPath() const { return m_lastPath; }

  void loadView() override;
  void viewDidLayoutSubviews() override;

private:
  void finish(MessageComposeResult result);

  std::weak_ptr<MFMessageComposeViewControllerDelegate> m_delegate;
  QStringList m_recipients;
  QString m_body;
  QString m_lastPath;
  UILabelPtr m_toLabel, m_bodyLabel;
  UIButtonPtr m_cancelButton, m_sendButton;
};

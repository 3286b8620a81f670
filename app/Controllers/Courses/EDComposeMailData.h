#pragma once
// The recipient and subject of a tapped mail link, for the mail composer.

#include "Foundation/NSURL.h"

#include <QString>
#include <QStringList>

#include <memory>

class EDComposeMailData;
using EDComposeMailDataPtr = std::shared_ptr<EDComposeMailData>;

class EDComposeMailData {
public:
  // Nil unless the scheme is exactly "mailto" and the rest holds at most one "?": then the
  // recipients (the text before the "?", split at commas and decoded; one empty one when there
  // is none) and the decoded "subject" query value (null when absent; its pair splits at the
  // first "=").
  static EDComposeMailDataPtr composeMailDataWithMailtoURL(const NSURL &url);

  const QStringList &toRecipients() const { return m_toRecipients; }
  const QString &subject() const { return m_subject; }

  // The alert shown when this device has no mail account to send with.
  static void showNoMailAccountAlert();

private:
  QStringList m_toRecipients;
  QString m_subject;
};

#include "Controllers/Courses/EDComposeMailData.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIAlertView.h"

#include <QUrl>

EDComposeMailDataPtr EDComposeMailData::composeMailDataWithMailtoURL(const NSURL &url) {
  // The scheme as written: only the exact lower-case one.
  const QString whole = url.isNil() ? QString() : url.absoluteString();
  if (!whole.startsWith(QLatin1String("mailto:"), Qt::CaseSensitive)) return nullptr;
  const QString specifier = whole.mid(7);
  const QStringList parts = specifier.split(QLatin1Char('?'));
  if (parts.size() > 2) return nullptr;
  auto data = std::make_shared<EDComposeMailData>();
  // "a@x,b@y" names two recipients, each written percent-encoded.
  for (const QString &recipient : parts[0].split(QLatin1Char(','))) {
    const QString decoded = QUrl::fromPercentEncoding(recipient.toUtf8()).trimmed();
    if (!decoded.isEmpty()) data->m_toRecipients << decoded;
  }
  if (data->m_toRecipients.isEmpty()) data->m_toRecipients << QString();
  if (parts.size() == 2) {
    // A pair splits at its first "=": a subject may itself hold one.
    for (const QString &pair : parts[1].split(QLatin1Char('&'))) {
      const qsizetype equals = pair.indexOf(QLatin1Char('='));
      if (equals < 0) continue;
      if (QUrl::fromPercentEncoding(pair.left(equals).toUtf8()) != QLatin1String("subject")) continue;
      data->m_subject = QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
    }
  }
  return data;
}

void EDComposeMailData::showNoMailAccountAlert() {
  auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("Email_No_AccountTitle")),
                                             NSLocalizedString(QStringLiteral("Email_No_AccountMesssage")),
                                             std::weak_ptr<UIAlertViewDelegate>(),
                                             NSLocalizedString(QStringLiteral("Email_No_AccountOKButton")));
  alert->show();
}

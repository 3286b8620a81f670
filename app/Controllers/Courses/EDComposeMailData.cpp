#include "Controllers/Courses/EDComposeMailData.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIAlertView.h"

#include <QUrl>
#include <QUrlQuery>

EDComposeMailDataPtr EDComposeMailData::composeMailDataWithMailtoURL(const NSURL &url) {
  // The scheme as written: only the exact lower-case one.
  const QString whole = url.isNil() ? QString() : url.absoluteString();
  if (!whole.startsWith(QLatin1String("mailto:"), Qt::CaseSensitive)) return nullptr;
  const QString specifier = whole.mid(7);
  const QStringList parts = specifier.split(QLatin1Char('?'));
  if (parts.size() > 2) return nullptr;
  auto data = std::make_shared<EDComposeMailData>();
  data->m_toRecipients = {QUrl::fromPercentEncoding(parts[0].toUtf8())};
  if (parts.size() == 2) {
    const QUrlQuery query(parts[1]);
    if (query.hasQueryItem(QStringLiteral("subject")))
      data->m_subject = query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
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

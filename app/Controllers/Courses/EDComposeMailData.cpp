#include "Controllers/Courses/EDComposeMailData.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIAlertView.h"

#include <QUrl>
#include <QUrlQuery>

EDComposeMailDataPtr EDComposeMailData::composeMailDataWithMailtoURL(const NSURL &url) {
  if (url.isNil() || url.scheme() != QLatin1String("mailto")) return nullptr;
  const QString whole = url.absoluteString();
  const QString specifier = whole.mid(whole.indexOf(QLatin1Char(':')) + 1);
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

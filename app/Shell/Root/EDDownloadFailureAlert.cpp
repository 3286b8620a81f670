#include "EDDownloadFailureAlert.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIAlertView.h"

#include <memory>

namespace {
std::weak_ptr<UIAlertView> &EDDownloadFailureAlert_shown() {
  static std::weak_ptr<UIAlertView> shown;
  return shown;
}
} // namespace

void EDDownloadFailureAlert::show(const QString &message) {
  if (const auto up = EDDownloadFailureAlert_shown().lock(); up && up->isVisible()) return;
  const QString text = message.isEmpty() ? NSLocalizedString(QStringLiteral("DOWNLOAD_FAILED_BODY")) : message;
  auto alert =
      std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("DOWNLOAD_FAILED_TITLE")), text,
                                    std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")));
  EDDownloadFailureAlert_shown() = alert;
  alert->show();
}

#include "Controllers/Player/EDAVPlugin.h"

#include "Controllers/Player/EDAVHelper.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSString.h"
#include "UIKit/UIAlertView.h"

QStringList EDAVPlugin::supportedFileExtensions() const {
  return {QStringLiteral("mov"), QStringLiteral("mp3"), QStringLiteral("m4a"),
          QStringLiteral("m4b"), QStringLiteral("m4v"), QStringLiteral("mp4")};
}

QString EDAVPlugin::assetIDForURL(const NSURL &url) { return QString::number(NSString::stableHash(url.absoluteString()), 16); }

std::shared_ptr<AEAsset> EDAVPlugin::assetInfoForURL(const NSURL &url) const {
  return std::make_shared<AEAsset>(assetType(), assetIDForURL(url), url);
}

AEHelperPtr EDAVPlugin::helperForURL(const NSURL &url, const QVariantMap &options) {
  if (url.isNil()) {
    const auto alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("PLAYBACK_FAILED_TITLE")),
                                                     NSLocalizedString(QStringLiteral("PLAYBACK_FAILED_BODY")),
                                                     std::weak_ptr<UIAlertViewDelegate>(),
                                                     NSLocalizedString(QStringLiteral("OK")));
    alert->show();
    return nullptr;
  }
  return std::make_shared<EDAVHelper>(assetInfoForURL(url), options);
}

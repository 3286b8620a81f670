#include "ALAssetsLibrary.h"

#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"

#include <QFileInfo>
#include <QUrl>

QString ALAssetsLibrary::assetsDirectory() { return platform::dataDirectory() + QStringLiteral("/Media/DCIM"); }

NSURL ALAssetsLibrary::assetURLForPath(const QString &relativePath) {
  return NSURL::URLWithString(QStringLiteral("assets-library://asset/") +
                              QString::fromLatin1(QUrl::toPercentEncoding(relativePath, "/")));
}

void ALAssetsLibrary::assetForURL(const NSURL &url, ResultBlock result, FailureBlock failure) {
  (void)failure; // the substitute's library is always readable
  ALAssetPtr asset;
  if (url.scheme().compare(QLatin1String("assets-library"), Qt::CaseInsensitive) == 0 &&
      url.host().compare(QLatin1String("asset"), Qt::CaseInsensitive) == 0) {
    const QString folder = assetsDirectory();
    const QString path = folder + url.path();
    if (platform::isInsideFolder(path, folder) && QFileInfo(path).isFile())
      asset = std::make_shared<ALAsset>(url, path);
  }
  dispatch_async(dispatch_get_main_queue(), [result = std::move(result), asset] {
    if (result) result(asset);
  });
}

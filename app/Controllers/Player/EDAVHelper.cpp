#include "Controllers/Player/EDAVHelper.h"

#include "Controllers/Player/EDAVViewController_iPhone.h"
#include "Device/QVDevice.h"
#include "Foundation/dispatch.h"

EDAVHelper::EDAVHelper(std::shared_ptr<AEAsset> asset, QVariantMap options)
    : m_asset(std::move(asset)), m_options(std::move(options)) {}

UIImagePtr EDAVHelper::helperCoverImage() { return UIImage::imageNamed(QStringLiteral("skyrill.jpg")); }

EDAVViewControllerPtr EDAVHelper::helperViewControllerWithError(NSErrorPtr *error) {
  (void)error;
  return QVDeviceIsPadIdiom() ? EDAVViewController::make(m_asset, m_options)
                              : EDAVViewController_iPhone::make(m_asset, m_options);
}

void EDAVHelper::helperViewControllerWithCompletion(ViewControllerCompletion completion) {
  const UIViewControllerPtr viewer = helperViewControllerWithError(nullptr);
  dispatch_async(dispatch_get_main_queue(), [viewer, completion = std::move(completion)] {
    if (completion) completion(viewer, nullptr);
  });
}

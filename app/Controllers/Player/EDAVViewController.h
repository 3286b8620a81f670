#pragma once
// The audio/video viewer. The player makes it (through the communicator's maker); the shell only
// hosts it: it sets the delegate and asks the viewer to open, and the viewer asks the delegate to
// be pushed.

#include "AssetsEngine/AEAssetEngine.h"
#include "AssetsEngine/AEAssetViewControllerDelegate.h"
#include "UIKit/UIViewController.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class EDAVViewController;
using EDAVViewControllerPtr = std::shared_ptr<EDAVViewController>;

class EDAVViewController : public UIViewController {
public:
  using Maker = std::function<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)>;
  // The tablet's player screen (initWithAsset:options:). Its screen registers the maker; until
  // then make logs once and answers nil.
  static EDAVViewControllerPtr make(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  std::shared_ptr<AEAssetViewControllerDelegate> assetViewControllerDelegate() const { return m_delegate.lock(); }
  void setAssetViewControllerDelegate(const std::weak_ptr<AEAssetViewControllerDelegate> &delegate) {
    m_delegate = delegate;
  }
  // open: — asks the delegate assetViewController:willOpen:.
  virtual void open(bool animated);

private:
  std::weak_ptr<AEAssetViewControllerDelegate> m_delegate;
};

#pragma once
// The audio/video viewer. The player makes it (through the communicator's maker); the shell only
// hosts it: it sets the delegate and asks the viewer to open, and the viewer asks the delegate to
// be pushed.

#include "AssetsEngine/AEAssetViewControllerDelegate.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDAVViewController;
using EDAVViewControllerPtr = std::shared_ptr<EDAVViewController>;

class EDAVViewController : public UIViewController {
public:
  std::shared_ptr<AEAssetViewControllerDelegate> assetViewControllerDelegate() const { return m_delegate.lock(); }
  void setAssetViewControllerDelegate(const std::weak_ptr<AEAssetViewControllerDelegate> &delegate) {
    m_delegate = delegate;
  }
  // open: — asks the delegate assetViewController:willOpen:.
  virtual void open(bool animated);

private:
  std::weak_ptr<AEAssetViewControllerDelegate> m_delegate;
};

#pragma once
// What an asset viewer asks of the screen that hosts it: to be shown and taken away, and to leave
// for a link, the library or the store. The viewer is passed as the controller it is.

#include "Foundation/NSURL.h"
#include "UIKit/UIViewController.h"

class AEAssetViewControllerDelegate {
public:
  virtual ~AEAssetViewControllerDelegate() = default;
  virtual void assetViewControllerWillOpen(const UIViewControllerPtr &viewer, bool animated) {
    (void)viewer, (void)animated;
  }
  virtual void assetViewControllerDidOpen(const UIViewControllerPtr &viewer, bool animated) {
    (void)viewer, (void)animated;
  }
  virtual void assetViewControllerWillClose(const UIViewControllerPtr &viewer, bool animated) {
    (void)viewer, (void)animated;
  }
  virtual bool assetViewControllerRequestOpenURL(const UIViewControllerPtr &viewer, const NSURL &url) {
    (void)viewer, (void)url;
    return false;
  }
  virtual void assetViewControllerRequestClose(const UIViewControllerPtr &viewer) { (void)viewer; }
  virtual void assetViewControllerRequestJumpToLibrary(const UIViewControllerPtr &viewer) { (void)viewer; }
  virtual bool assetViewControllerRequestJumpToStore(const UIViewControllerPtr &viewer) {
    (void)viewer;
    return false;
  }
};

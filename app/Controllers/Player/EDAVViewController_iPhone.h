#pragma once
// The phone's audio/video player screen. Its screen registers the maker (initWithAsset:options:);
// until then make logs once and answers nil.

#include "Controllers/Player/EDAVViewController.h"

class EDAVViewController_iPhone : public EDAVViewController {
public:
  static EDAVViewControllerPtr make(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);
  // An empty maker unregisters.
  static void setMaker(Maker maker);
};

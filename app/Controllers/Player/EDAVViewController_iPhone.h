#pragma once
// The phone's audio/video player screen: the tablet screen's behaviour in the phone's frames
// (the bar and the transport panel across the screen's width, the artwork above the labels).
// Its screen registers the maker (initWithAsset:options:); until then make logs once and answers
// nil.

#include "Controllers/Player/EDAVViewController.h"

class EDAVViewController_iPhone : public EDAVViewController {
public:
  static EDAVViewControllerPtr make(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);
  // An empty maker unregisters.
  static void setMaker(Maker maker);
  static EDAVViewControllerPtr create(const std::shared_ptr<AEAsset> &asset, const QVariantMap &options);

  EDAVViewController_iPhone() = default;

  void layout(bool portrait) override;

protected:
  EDAVViewController_iPhone(std::shared_ptr<AEAsset> asset, QVariantMap options)
      : EDAVViewController(std::move(asset), std::move(options)) {}
  bool makesNotesMode() const override { return false; }
  void setupValdoriaUI() override;
};

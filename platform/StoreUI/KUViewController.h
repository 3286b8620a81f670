#pragma once
// The base of the store's screens: made for a section of the store or restored from an archived
// context, whose title it takes.

#include "StoreUI/KUArchivableContext.h"
#include "StoreUI/KUStoreSection.h"

#include "UIKit/UIViewController.h"

class KUOverlayBackgroundViewController;

class KUViewController : public UIViewController {
public:
  KUViewController() = default;
  // initWithSection:
  explicit KUViewController(KUStoreSectionPtr section);

  const KUStoreSectionPtr &section() const { return m_section; }
  // restoreArchivableContext:
  virtual void restoreArchivableContext(const KUArchivableContextPtr &context);
  // The context last restored, or one describing the section; null for neither.
  virtual KUArchivableContextPtr archivableContext() const;
  // The overlay background over this controller's store (what it or its nearest presenting
  // container presents, when that is one); null when none shows.
  std::shared_ptr<KUOverlayBackgroundViewController> overlayBackgroundViewController() const;
  // YES, unless an overlay grafted another answer onto the store's controllers.
  bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const override;

private:
  KUStoreSectionPtr m_section;
  KUArchivableContextPtr m_context;
};
using KUViewControllerPtr = std::shared_ptr<KUViewController>;

#pragma once
// The base of the store's screens: made for a section of the store or restored from an archived
// context, whose title it takes. The plain controller of the account section shows which store
// account is signed in; any other plain one is an empty white page.

#include "StoreUI/KUArchivableContext.h"
#include "StoreUI/KUStoreSection.h"

#include "UIKit/UILabel.h"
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

  void loadView() override;
  void viewWillAppear(bool animated) override;
  // The account line of the account section's plain page; null on any other.
  const UILabelPtr &accountLabel() const { return m_accountLabel; }

private:
  UILabelPtr m_accountLabel;
  KUStoreSectionPtr m_section;
  KUArchivableContextPtr m_context;
};
using KUViewControllerPtr = std::shared_ptr<KUViewController>;

#include "StoreUI/KUViewController.h"

#include "StoreUI/KUOverlayBackgroundViewController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Store/KSAccountStore.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <typeinfo>

KUViewController::KUViewController(KUStoreSectionPtr section) : m_section(std::move(section)) {
  if (m_section) setTitle(m_section->title());
}

void KUViewController::restoreArchivableContext(const KUArchivableContextPtr &context) {
  m_context = context;
  if (context && !context->title().isEmpty()) setTitle(context->title());
}

KUArchivableContextPtr KUViewController::archivableContext() const {
  if (m_context) return m_context;
  if (m_section)
    return std::make_shared<const KUArchivableContext>(m_section->type(), m_section->URL(), m_section->title());
  return nullptr;
}

std::shared_ptr<KUOverlayBackgroundViewController> KUViewController::overlayBackgroundViewController() const {
  return std::dynamic_pointer_cast<KUOverlayBackgroundViewController>(presentedViewController());
}

bool KUViewController::automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const {
  return NSOverlayDispatch<bool()>(
      *this, NS_SELECTOR("automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers"),
      [this] { return UIViewController::automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers(); });
}

void KUViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(UIColor::whiteColor());
  // Only the framework's own plain controller: the subclasses show pages of their own.
  if (typeid(*this) != typeid(KUViewController) || !m_section || m_section->type() != KUStoreSectionTypeAccount) return;
  m_accountLabel = std::make_shared<UILabel>(CGRectInset(view()->bounds(), 20, 20));
  m_accountLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_accountLabel->setNumberOfLines(0);
  m_accountLabel->setTextAlignment(NSTextAlignmentCenter);
  m_accountLabel->setFont(UIFont::systemFontOfSize(17));
  m_accountLabel->setTextColor(UIColor::colorWithWhite(0.33, 1));
  view()->addSubview(m_accountLabel);
}

void KUViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (!m_accountLabel) return;
  const auto store = KSAccountStore::defaultStore();
  const auto account = store ? store->activeAccount() : nullptr;
  m_accountLabel->setText(account && !account->accountName().isEmpty()
                              ? QStringLiteral("Signed in to the store as %1.").arg(account->accountName())
                              : QStringLiteral("Not signed in to the store. The store asks you to sign in when it "
                                               "needs your account."));
}

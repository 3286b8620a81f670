#include "StoreUI/KUViewController.h"

#include "StoreUI/KUOverlayBackgroundViewController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

KUViewController::KUViewController(KUStoreSectionPtr section) : m_section(std::move(section)) {
  if (m_section) setTitle(m_section->title());
}

void KUViewController::restoreArchivableContext(const KUArchivableContextPtr &context) {
  m_context = context;
  if (context && !context->title().isEmpty()) setTitle(context->title());
}

KUArchivableContextPtr KUViewController::archivableContext() const {
  if (m_context) return m_context;
  if (m_section) return std::make_shared<const KUArchivableContext>(m_section->type(), m_section->URL(), m_section->title());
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

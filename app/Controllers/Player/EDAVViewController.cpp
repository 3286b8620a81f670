#include "Controllers/Player/EDAVViewController.h"

void EDAVViewController::open(bool animated) {
  if (const auto delegate = m_delegate.lock())
    delegate->assetViewControllerWillOpen(std::static_pointer_cast<UIViewController>(shared_from_this()), animated);
}

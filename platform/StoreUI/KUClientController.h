#pragma once
// The running store client: what every store page asks for the script interface of its page and
// the factory of its inner pages. One is shared at a time (setSharedController:).

#include "StoreUI/KUScriptInterface.h"
#include "StoreUI/KUViewControllerFactory.h"

#include <memory>

class KUClientController : public std::enable_shared_from_this<KUClientController> {
public:
  virtual ~KUClientController() = default;

  static std::shared_ptr<KUClientController> sharedController();
  static void setSharedController(const std::shared_ptr<KUClientController> &controller);

  // newScriptInterface — a new object for each page's script.
  virtual std::shared_ptr<KUScriptInterface> newScriptInterface();

  // Never null: the framework's own unless one was set.
  KUViewControllerFactoryPtr viewControllerFactory() const;
  void setViewControllerFactory(const KUViewControllerFactoryPtr &factory) { m_factory = factory; }

private:
  KUViewControllerFactoryPtr m_factory;
};

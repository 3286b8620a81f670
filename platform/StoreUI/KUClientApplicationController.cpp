#include "StoreUI/KUClientApplicationController.h"

#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "StoreUI/KUWebPageViewController.h"

#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Store/KSStoreSettings.h"
#include "Store/KSURLConnectionRequest.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

namespace {
const QString KUClientApplicationController_exitAction = QStringLiteral("exitStore");
} // namespace

class KUClientApplicationController::ExitTarget : public UIActionTarget {
public:
  explicit ExitTarget(std::weak_ptr<KUClientController> client) : m_client(std::move(client)) {}
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &,
                                       const std::shared_ptr<UIEvent> &) override {
    if (action != KUClientApplicationController_exitAction) return false;
    if (const auto client = std::dynamic_pointer_cast<KUClientApplicationController>(m_client.lock()))
      client->exitStoreWithReason(0);
    return true;
  }

private:
  std::weak_ptr<KUClientController> m_client;
};

NSURL KUClientApplicationController::sectionsDocumentURL() {
  QString host = KSStoreSettings::current().catalogueURL.absoluteString();
  while (host.endsWith(u'/')) host.chop(1);
  return NSURL::URLWithString(host + QStringLiteral("/store/sections.json"));
}

KUClientApplicationController::KUClientApplicationController(QString clientIdentifier)
    : m_clientIdentifier(std::move(clientIdentifier)) {}

KUClientApplicationController::~KUClientApplicationController() {
  if (m_sectionsRequest) m_sectionsRequest->cancel();
}

void KUClientApplicationController::setURLBagKeyForIdentifier(const QString &bagKey, const QString &identifier) {
  m_bagKeys.insert(identifier, bagKey);
}

QString KUClientApplicationController::URLBagKeyForIdentifier(const QString &identifier) const {
  return m_bagKeys.value(identifier, identifier);
}

void KUClientApplicationController::setExitStoreButtonTitle(const QString &title) {
  m_exitTitle = title;
  if (!m_tabBarController) return;
  for (const auto &stack : m_tabBarController->viewControllers())
    if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(stack))
      if (const auto root = navigation->viewControllers(); !root.empty())
        if (const auto item = root.front()->navigationItem()->leftBarButtonItem()) item->setTitle(title);
}

void KUClientApplicationController::cancelAllOperations() {
  ++m_generation;
  m_waitingURLs.clear();
  if (const auto request = std::exchange(m_sectionsRequest, nullptr)) request->cancel();
  if (!m_tabBarController) return;
  for (const auto &stack : m_tabBarController->viewControllers()) {
    std::vector<UIViewControllerPtr> controllers{stack};
    if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(stack))
      controllers = navigation->viewControllers();
    for (const auto &controller : controllers)
      if (const auto page = std::dynamic_pointer_cast<KUStorePageViewController>(controller)) page->cancelLoad();
  }
}

KUTabBarControllerPtr KUClientApplicationController::tabBarController() {
  if (!m_tabBarController) m_tabBarController = std::make_shared<KUTabBarController>();
  return m_tabBarController;
}

void KUClientApplicationController::becomeActive() {
  if (m_active) return;
  m_active = true;
  if (!m_sectionsShown && !m_sectionsRequest) loadSections();
}

void KUClientApplicationController::resignActive() { m_active = false; }

void KUClientApplicationController::tearDownUI() {
  cancelAllOperations();
  m_tabBarController.reset();
  m_sectionsShown = false;
  if (m_active) loadSections();
}

void KUClientApplicationController::loadSections() {
  KSMutableURLRequestProperties properties(sectionsDocumentURL());
  properties.setClientIdentifier(m_clientIdentifier);
  properties.setCorvaneStoreRequest(true);
  properties.setTimeoutInterval(15);
  auto request = std::make_shared<KSURLConnectionRequest>(properties);
  const unsigned generation = ++m_generation;
  const std::weak_ptr<KUClientController> weak = shared_from_this();
  m_sectionsRequest = request;
  const bool started = request->startWithConnectionResponseBlock(
      [weak, generation](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
        const QByteArray body = response ? response->bodyData() : QByteArray();
        dispatch_async(dispatch_get_main_queue(), [weak, generation, body, error] {
          if (const auto self = std::dynamic_pointer_cast<KUClientApplicationController>(weak.lock()))
            self->sectionsArrived(generation, body, error);
        });
      });
  if (!started) {
    m_sectionsRequest.reset();
    NSLog(QStringLiteral("Store: no address for the store's sections"));
  }
}

void KUClientApplicationController::sectionsArrived(unsigned generation, const QByteArray &document,
                                                    const NSErrorPtr &error) {
  if (generation != m_generation) return;
  m_sectionsRequest.reset();
  QString why;
  const auto sections = error ? std::vector<KUStoreSectionPtr>() : KUStoreSection::sectionsFromDocument(document, &why);
  if (error || sections.empty()) {
    NSLog(QStringLiteral("Store: the store's sections did not load: %@"),
          error ? error->localizedDescription() : (why.isEmpty() ? QStringLiteral("no sections") : why));
    // One tab that says so; the next activation after a tear-down tries again.
    const auto lockout = viewControllerFactory()->newNetworkLockoutViewControllerWithSection(nullptr);
    lockout->setOffline(error && error->code() == -1009);
    lockout->setMessage(error ? error->localizedDescription() : QStringLiteral("The store is empty."));
    tabBarController()->setSections({});
    tabBarController()->setViewControllers({stackFor(lockout, QStringLiteral("Store"))});
    m_sectionsShown = true;
    openWaitingURLs();
    return;
  }
  setSections(sections);
  openWaitingURLs();
}

void KUClientApplicationController::openWaitingURLs() {
  for (const NSURL &url : std::exchange(m_waitingURLs, {}))
    openPage(url);
}

void KUClientApplicationController::setSections(const std::vector<KUStoreSectionPtr> &sections) {
  const auto tabs = tabBarController();
  std::vector<UIViewControllerPtr> stacks;
  for (const auto &section : sections) {
    const auto root = rootViewControllerForSection(tabs, section);
    if (root) stacks.push_back(stackFor(root, section->title()));
  }
  tabs->setSections(sections);
  tabs->setViewControllers(stacks);
  m_sectionsShown = true;
}

UIViewControllerPtr KUClientApplicationController::stackFor(const UIViewControllerPtr &root, const QString &title) {
  if (!m_exitTarget) m_exitTarget = std::make_shared<ExitTarget>(shared_from_this());
  root->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
      m_exitTitle, UIBarButtonItemStyleBordered, m_exitTarget, KUClientApplicationController_exitAction));
  if (root->title().isEmpty()) root->setTitle(title);
  auto navigation = std::make_shared<UINavigationController>(root);
  navigation->tabBarItem()->setTitle(title);
  return navigation;
}

bool KUClientApplicationController::openClientURL(const NSURL &url) {
  if (!KUWebPageViewController::isStoreURL(url)) return false;
  if (m_sectionsRequest && !m_sectionsShown)
    m_waitingURLs.push_back(url);
  else
    openPage(url);
  return true;
}

void KUClientApplicationController::openPage(const NSURL &url) {
  KSMutableURLRequestProperties properties(url);
  properties.setClientIdentifier(m_clientIdentifier);
  properties.setTimeoutInterval(15);
  auto page = std::make_shared<KUStorePageViewController>();
  page->setURLRequestProperties(properties);
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(tabBarController()->selectedViewController());
  if (!navigation) {
    tabBarController()->setViewControllers({stackFor(page, page->title())});
    return;
  }
  navigation->pushViewControllerAnimated(page, true);
}

UIViewControllerPtr KUClientApplicationController::rootViewControllerForSection(const KUTabBarControllerPtr &,
                                                                                const KUStoreSectionPtr &section) {
  return viewControllerFactory()->newStorePageViewControllerWithSection(section);
}

UIViewControllerPtr KUClientApplicationController::viewControllerForContext(const KUTabBarControllerPtr &,
                                                                            const KUArchivableContextPtr &context) {
  if (!context) return nullptr;
  auto controller = context->copyViewController();
  if (controller) controller->restoreArchivableContext(context);
  return controller;
}

bool KUClientApplicationController::presentOverlayBackgroundViewController(
    const std::shared_ptr<KUOverlayBackgroundViewController> &background) {
  if (!background || !m_tabBarController) return false;
  background->setModalPresentationStyle(UIModalPresentationOverFullScreen);
  m_tabBarController->presentViewControllerAnimatedCompletion(background, true);
  return true;
}

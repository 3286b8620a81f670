#pragma once
// The store client of an application: it fetches the store's sections document when it first
// becomes active and shows the sections as the tabs of its tab bar controller, each tab's stack
// carrying the exit button (exitStoreWithReason:). The subclass decides each section's root
// controller, the controller of a restored context, the pages' script interface and how overlay
// backgrounds are presented.

#include "StoreUI/KUClientController.h"
#include "StoreUI/KUOverlayBackgroundViewController.h"
#include "StoreUI/KUTabBarController.h"
#include "StoreUI/KUViewController.h"

#include "Foundation/NSError.h"

#include <QMap>

// The store functions whose URLs come from the URL bag, by the bag key the client names.
inline const QString KUURLBagKeySearchHints = QStringLiteral("searchHints");
inline const QString KUURLBagKeySearch = QStringLiteral("search");

class KSURLConnectionRequest;
class UIActionTarget;

class KUClientApplicationController : public KUClientController {
public:
  // Where the sections document is read: the catalogue host's "/store/sections.json".
  static NSURL sectionsDocumentURL();

  // initWithClientIdentifier:
  explicit KUClientApplicationController(QString clientIdentifier);
  ~KUClientApplicationController() override;

  const QString &clientIdentifier() const { return m_clientIdentifier; }
  // setURLBagKey:forIdentifier:
  void setURLBagKeyForIdentifier(const QString &bagKey, const QString &identifier);
  // The bag key of a store function; the identifier itself when none was set.
  QString URLBagKeyForIdentifier(const QString &identifier) const;

  const QString &exitStoreButtonTitle() const { return m_exitTitle; }
  void setExitStoreButtonTitle(const QString &title);
  // The exit button's tap; the base does nothing.
  virtual void exitStoreWithReason(NSInteger reason) { (void)reason; }
  // Stops the sections fetch and every store page's load in the tabs' stacks.
  virtual void cancelAllOperations();

  // Made on first use, empty until the sections arrive.
  KUTabBarControllerPtr tabBarController();
  bool isActive() const { return m_active; }
  // The first activation fetches the sections.
  virtual void becomeActive();
  virtual void resignActive();
  // Cancels everything and lets the tab bar controller go; the next use makes a new one.
  virtual void tearDownUI();
  // A store URL opens as a store page on the selected tab's stack; NO for any other URL. While the
  // sections are on their way it waits for them, so that the tabs do not replace it.
  bool openClientURL(const NSURL &url);

  // Subclass hooks.
  // tabBarController:rootViewControllerForSection: — the base: the factory's store page for the section.
  virtual UIViewControllerPtr rootViewControllerForSection(const KUTabBarControllerPtr &tabBarController,
                                                           const KUStoreSectionPtr &section);
  // tabBarController:viewControllerForContext: — the base: the context's copy, restored.
  virtual UIViewControllerPtr viewControllerForContext(const KUTabBarControllerPtr &tabBarController,
                                                       const KUArchivableContextPtr &context);
  // presentOverlayBackgroundViewController: — the base presents it over the tab bar controller.
  virtual bool presentOverlayBackgroundViewController(const std::shared_ptr<KUOverlayBackgroundViewController> &background);

  // Shows these sections as the tabs (what the sections document gives).
  void setSections(const std::vector<KUStoreSectionPtr> &sections);

private:
  class ExitTarget;
  void loadSections();
  void sectionsArrived(unsigned generation, const QByteArray &document, const NSErrorPtr &error);
  UIViewControllerPtr stackFor(const UIViewControllerPtr &root, const QString &title);
  void openPage(const NSURL &url);
  void openWaitingURLs();

  QString m_clientIdentifier;
  QMap<QString, QString> m_bagKeys;
  QString m_exitTitle;
  KUTabBarControllerPtr m_tabBarController;
  std::shared_ptr<ExitTarget> m_exitTarget;
  std::shared_ptr<KSURLConnectionRequest> m_sectionsRequest;
  std::vector<NSURL> m_waitingURLs;
  unsigned m_generation = 0;
  bool m_active = false;
  bool m_sectionsShown = false;
};

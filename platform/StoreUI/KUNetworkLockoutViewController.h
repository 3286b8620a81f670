#pragma once
// What a store page shows when it cannot be shown: a title ("Cannot Connect to Store" without a
// network, "Cannot Open Page" for any other failure) and the reason under it. The titles are read
// from the table "KUNetworkLockout" of its localization bundle (keys "NETWORK_LOCKOUT_OFFLINE_TITLE"
// and "NETWORK_LOCKOUT_FAILED_TITLE"); without a bundle, or for a key the table lacks, the texts
// above stand.

#include "Foundation/NSBundle.h"
#include "UIKit/UIViewController.h"

class UILabel;

inline const QString KUNetworkLockoutStringsTable = QStringLiteral("KUNetworkLockout");
inline const QString KUNetworkLockoutOfflineTitleKey = QStringLiteral("NETWORK_LOCKOUT_OFFLINE_TITLE");
inline const QString KUNetworkLockoutFailedTitleKey = QStringLiteral("NETWORK_LOCKOUT_FAILED_TITLE");

class KUNetworkLockoutViewController : public UIViewController {
public:
  KUNetworkLockoutViewController() = default;

  const NSBundlePtr &localizationBundle() const { return m_bundle; }
  void setLocalizationBundle(const NSBundlePtr &bundle);
  bool isOffline() const { return m_offline; }
  void setOffline(bool offline);
  const QString &message() const { return m_message; }
  void setMessage(const QString &message);

  QString lockoutTitle() const;

  void loadView() override;
  void viewWillLayoutSubviews() override;

private:
  void updateLabels();

  NSBundlePtr m_bundle;
  bool m_offline = false;
  QString m_message;
  std::shared_ptr<UILabel> m_titleLabel;
  std::shared_ptr<UILabel> m_messageLabel;
};

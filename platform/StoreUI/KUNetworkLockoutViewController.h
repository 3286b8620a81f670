#pragma once
// What a store page shows when it cannot be shown: a title ("Cannot Connect to Store" without a
// network, "Cannot Open Page" for any other failure) and the reason under it.

#include "UIKit/UIViewController.h"

class UILabel;

class KUNetworkLockoutViewController : public UIViewController {
public:
  KUNetworkLockoutViewController(QString title, QString message);

  const QString &lockoutTitle() const { return m_title; }
  const QString &message() const { return m_message; }

  void loadView() override;
  void viewWillLayoutSubviews() override;

private:
  QString m_title;
  QString m_message;
  std::shared_ptr<UILabel> m_titleLabel;
  std::shared_ptr<UILabel> m_messageLabel;
};

#pragma once
// An alert that carries what it is about, for its delegate to find when a button is tapped.

#include "UIKit/UIAlertView.h"

#include <QVariant>

class EDAlertView : public UIAlertView {
public:
  using UIAlertView::UIAlertView;

  const QVariant &userInfo() const { return m_userInfo; }
  void setUserInfo(const QVariant &userInfo) { m_userInfo = userInfo; }

private:
  QVariant m_userInfo;
};

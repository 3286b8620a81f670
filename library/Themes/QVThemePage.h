#pragma once
// The warm paper look; its popovers use the "Cream" template.

#include "Themes/QVTheme.h"

class QVThemePage : public QVTheme {
public:
  static QString classIdentifier() { return QStringLiteral("QVThemePage"); }
  QVThemePage();

  void stylizeTableView(const std::shared_ptr<UITableView> &tableView) const override;
  void stylizeSlider(const std::shared_ptr<UISlider> &slider) const override;
  void stylizeRadialProgressButton(const std::shared_ptr<QVRadialProgressButton> &button) const override;

private:
  static void initialize();
};

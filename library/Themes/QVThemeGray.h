#pragma once
// The light grey look; its popovers use the "Gray" template.

#include "Themes/QVTheme.h"

class QVThemeGray : public QVTheme {
public:
  static QString classIdentifier() { return QStringLiteral("QVThemeGray"); }
  QVThemeGray();

  void stylizeTableView(const std::shared_ptr<UITableView> &tableView) const override;
  void stylizeSlider(const std::shared_ptr<UISlider> &slider) const override;

private:
  static void initialize();
};

#pragma once
// The night page theme: dark content, grey titles and night artwork over the gray theme.

#include "Themes/QVThemeGray.h"

class QVThemePageNight : public QVThemeGray {
public:
  static QString classIdentifier() { return QStringLiteral("QVThemePageNight"); }
  QVThemePageNight();

  bool isNight() const override { return true; }
  // Replace the gray theme's styling entirely.
  void stylizeTableView(const std::shared_ptr<UITableView> &tableView) const override;
  void stylizeRadialProgressButton(const std::shared_ptr<QVRadialProgressButton> &button) const override;

private:
  static void initialize();
};

#pragma once
// The library screen's wood look: wood toolbars and bar buttons with white titles.

#include "Themes/QVTheme.h"

class QVThemeWood : public QVTheme {
public:
  static QString classIdentifier() { return QStringLiteral("QVThemeWood"); }
  QVThemeWood();

private:
  static void initialize();
};

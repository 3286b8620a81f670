#pragma once
// The paper page theme with sepia content colours.

#include "Themes/QVThemePage.h"

class QVThemePageSepia : public QVThemePage {
public:
  static QString classIdentifier() { return QStringLiteral("QVThemePageSepia"); }
  QVThemePageSepia();
};

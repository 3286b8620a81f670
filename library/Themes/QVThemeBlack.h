#pragma once
// The gray look with black translucent bars; segmented controls keep the platform's look.

#include "Themes/QVThemeGray.h"

class QVThemeBlack : public QVThemeGray {
public:
  static QString classIdentifier() { return QStringLiteral("QVThemeBlack"); }
  QVThemeBlack();

  void stylizeToolbar(const std::shared_ptr<UIToolbar> &toolbar) const override;

private:
  static void initialize();
};

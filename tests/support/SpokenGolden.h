#pragma once
// A spoken sequence (label, value, hint and traits of each element in reading order, one a line)
// against a golden text file; LUMORA_REBASELINE=1 writes the file instead.

#include "UIKit/UIAccessibilityInspector.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace lumora::test {

inline void expectSpokenGolden(const UIAccessibilityInspector &inspector, const UIAccessibilityPtr &root,
                               const QString &path) {
  QStringList lines;
  for (const auto &e : inspector.elementsOf(root))
    lines << e.spokenText();
  const QString text = lines.join('\n') + '\n';
  QFile file(path);
  if (qEnvironmentVariableIntValue("LUMORA_REBASELINE") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.toUtf8());
    return;
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(text.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
}

} // namespace lumora::test

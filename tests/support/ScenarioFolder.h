#pragma once
// A scenario folder a test writes, one scenario.json after another, for the fixture server to load.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace lumora::test {

class ScenarioFolder {
public:
  explicit ScenarioFolder(QString path) : m_path(std::move(path)) {
    EXPECT_TRUE(QDir().mkpath(m_path)) << qPrintable(m_path);
  }
  const QString &path() const { return m_path; }
  // Replaces the folder's scenario.json with `text`.
  void write(const QByteArray &text) const {
    QFile f(m_path + QStringLiteral("/scenario.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(f.fileName());
    ASSERT_EQ(f.write(text), text.size());
  }

private:
  QString m_path;
};

} // namespace lumora::test

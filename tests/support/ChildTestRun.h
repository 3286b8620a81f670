#pragma once
// What kill tests share: one test of this binary run as a child process (with its own
// environment, to its end or its death), and the stored state of an object in a form that two runs
// can compare after the fact.

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObject.h"
#include "Foundation/NSDate.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace lumora::test {

// Starts `filter` of this binary with `environment` added.
inline std::unique_ptr<QProcess> startChildTest(const QString &filter, const QMap<QString, QString> &environment) {
  auto child = std::make_unique<QProcess>();
  auto env = QProcessEnvironment::systemEnvironment();
  for (auto it = environment.cbegin(); it != environment.cend(); ++it)
    env.insert(it.key(), it.value());
  child->setProcessEnvironment(env);
  child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child->start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
               {QStringLiteral("--gtest_filter=") + filter});
  EXPECT_TRUE(child->waitForStarted()) << qPrintable(filter);
  return child;
}

// Waits for the child's end; true when it ended by a signal (a kill), else its tests passed.
inline bool finishChildTest(QProcess &child) {
  EXPECT_TRUE(child.waitForFinished(120000));
  if (child.exitStatus() == QProcess::NormalExit) {
    EXPECT_EQ(child.exitCode(), 0) << "the child's test failed";
  }
  return child.exitStatus() == QProcess::CrashExit;
}

inline bool runChildTest(const QString &filter, const QMap<QString, QString> &environment) {
  return finishChildTest(*startChildTest(filter, environment));
}

// Every attribute the object holds, dates as seconds since 2001, nil ones left out: values a
// property list keeps.
inline QVariantMap storedAttributes(const NSManagedObject &object) {
  QVariantMap values;
  for (const auto *attribute : object.entity()->attributes()) {
    const QVariant v = object.valueForKey(attribute->name());
    if (!v.isValid() || v.isNull()) continue;
    if (v.metaType() == QMetaType::fromType<NSDate>())
      values.insert(attribute->name(), v.value<NSDate>().timeIntervalSinceReferenceDate());
    else
      values.insert(attribute->name(), v);
  }
  return values;
}

} // namespace lumora::test

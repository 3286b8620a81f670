#pragma once
// lumora-fixtures as its own process, for the tests of the executable.

#include "FixturePaths.h"

#include <QProcess>
#include <QStringList>

// Starts the executable with `arguments` and reads the port it prints; 0 when it printed none.
inline quint16 startFixturesProcess(QProcess &process, const QStringList &arguments) {
  process.start(lumora::test::fixturesExecutable(), arguments);
  if (!process.waitForStarted()) return 0;
  while (!process.canReadLine() && process.state() == QProcess::Running)
    process.waitForReadyRead(30000);
  bool ok = false;
  const uint port = process.readLine().trimmed().toUInt(&ok);
  return ok && port <= 65535 ? quint16(port) : 0;
}

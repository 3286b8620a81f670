#pragma once
// Pictures compared with golden PNGs under tests/fixtures: at most 2/255 per channel, and at most
// 0.1 % of the pixels beyond that. A failure writes the actual picture and a difference picture to
// the test output folder; LUMORA_REBASELINE=1 rewrites the golden instead.

#include "FixturePaths.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumora::test {

inline ::testing::AssertionResult matchesGolden(const QImage &actualImage, const QString &name,
                                                const QString &folder = QStringLiteral("views")) {
  const QString golden = fixturesDirectory() + u'/' + folder + u'/' + name + QStringLiteral(".png");
  const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
  if (qEnvironmentVariableIntValue("LUMORA_REBASELINE") == 1) {
    QDir().mkpath(QFileInfo(golden).absolutePath());
    if (!actual.save(golden)) return ::testing::AssertionFailure() << "cannot write " << golden.toStdString();
    return ::testing::AssertionSuccess();
  }
  const QImage expected = QImage(golden).convertToFormat(QImage::Format_ARGB32);
  const QString outDir = QDir::currentPath() + QStringLiteral("/golden-failures");
  const auto fail = [&](const std::string &why, const QImage &diff) {
    QDir().mkpath(outDir);
    actual.save(outDir + u'/' + name + QStringLiteral(".actual.png"));
    if (!diff.isNull()) diff.save(outDir + u'/' + name + QStringLiteral(".diff.png"));
    return ::testing::AssertionFailure() << name.toStdString() << ": " << why << " (pictures in "
                                         << outDir.toStdString() << ")";
  };
  if (expected.isNull()) return fail("no golden at " + golden.toStdString(), {});
  if (expected.size() != actual.size())
    return fail("size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + " differs", {});
  QImage diff(actual.size(), QImage::Format_ARGB32);
  diff.fill(Qt::white);
  qint64 differing = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
    const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
    auto *d = reinterpret_cast<QRgb *>(diff.scanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      const int delta = std::max({std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                                  std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
      if (delta > 2) {
        ++differing;
        d[x] = qRgb(255, std::max(0, 255 - delta * 4), std::max(0, 255 - delta * 4));
      }
    }
  }
  const qint64 allowed = qint64(actual.width()) * actual.height() / 1000;
  if (differing > allowed)
    return fail(std::to_string(differing) + " pixels differ (at most " + std::to_string(allowed) + ")", diff);
  return ::testing::AssertionSuccess();
}

} // namespace lumora::test

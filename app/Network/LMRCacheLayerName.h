#pragma once
// The name of a cache layer: a prefix and 32 random letters and digits.

#include <QRandomGenerator>
#include <QString>

inline QString LMRCacheLayerName(const QString &prefix) {
  static const QLatin1String alphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  QString name = prefix;
  for (int i = 0; i < 32; ++i)
    name += QChar(alphabet[QRandomGenerator::global()->bounded(int(alphabet.size()))]);
  return name;
}

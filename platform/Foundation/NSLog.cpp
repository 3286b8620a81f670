#include "NSLog.h"

#include "NSBundle.h"
#include "NSDate.h"

#include <QDateTime>

#include <cstdio>
#include <unistd.h>

void NSLogString(const QString &message) {
  const QString stamp = NSDate::date().toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  const QString name = NSBundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleNameKey).toString();
  const QByteArray line = QStringLiteral("%1 %2[%3:%4] %5\n")
                              .arg(stamp, name)
                              .arg(::getpid())
                              .arg(QString::number(::gettid(), 16), message)
                              .toUtf8();
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

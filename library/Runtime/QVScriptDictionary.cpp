#include "QVScriptDictionary.h"

#include "Foundation/NSException.h"

#include <QDebug>

void QVScriptDictionary::setValueForKey(const QVariant &, const QString &key) {
  NSException::raise(QVScriptExceptionName, QStringLiteral("%1 is readonly").arg(key));
}

QString QVScriptDictionary::description() const {
  QString dump;
  QDebug(&dump).nospace() << m_dictionary;
  return QStringLiteral("<QVScriptDictionary: %1> Dictionary:%2")
      .arg(QString::number(reinterpret_cast<quintptr>(this), 16), dump);
}

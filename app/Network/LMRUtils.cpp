#include "Network/LMRUtils.h"

#include <QHash>

QString LMRUtils::utiFromFilename(const QString &filename) {
  static const QHash<QString, QString> types{
      {QStringLiteral("pdf"), QStringLiteral("com.adobe.pdf")},
      {QStringLiteral("epub"), QStringLiteral("public.epub")},
      {QStringLiteral("key"), QStringLiteral("com.zelvar.slidara.key")},
      {QStringLiteral("scriptel"), QStringLiteral("com.zelvar.scriptel.scriptel")},
      {QStringLiteral("tabulon"), QStringLiteral("com.zelvar.tabulon.tabulon")},
      {QStringLiteral("doc"), QStringLiteral("com.microsoft.word.doc")},
      {QStringLiteral("ppt"), QStringLiteral("com.microsoft.powerpoint.ppt")},
      {QStringLiteral("xls"), QStringLiteral("com.microsoft.excel.xls")},
      {QStringLiteral("rtf"), QStringLiteral("public.rtf")},
      {QStringLiteral("txt"), QStringLiteral("public.plain-text")},
  };
  const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || filename.indexOf(QLatin1Char('/'), dot) >= 0) return QString();
  return types.value(filename.mid(dot + 1).toLower());
}

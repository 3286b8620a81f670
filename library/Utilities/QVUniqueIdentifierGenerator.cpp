#include "Utilities/QVUniqueIdentifierGenerator.h"

#include "Utilities/QVEpubUtility.h"
#include "Utilities/QVStreamingHash.h"

QString QVUniqueIdentifierGenerator::md5FromPath(const QString &path) {
  if (path.isEmpty()) return {};
  NSErrorPtr error;
  const QString digest = QVStreamingHashStringWithFilePathSync(path, QVStreamingHashTypeMD5, &error);
  if (digest.isNull()) {
    qWarning("Error hashing file: %s -- %s", qUtf8Printable(path),
             qUtf8Printable(error ? error->description() : QStringLiteral("(no error)")));
  }
  return digest;
}

QString QVUniqueIdentifierGenerator::uniqueIdFromEpubPath(const QString &path) {
  const QString opf = QVEpubUtility::opfPathFromEpubPath(path);
  return opf.isNull() ? QString() : md5FromPath(opf);
}

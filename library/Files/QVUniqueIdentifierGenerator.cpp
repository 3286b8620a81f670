#include "Files/QVUniqueIdentifierGenerator.h"

#include "Files/QVEpubUtility.h"
#include "Files/QVStreamingHash.h"
#include "Foundation/NSLog.h"

QString QVUniqueIdentifierGenerator::md5FromPath(const QString &path) {
  if (path.isEmpty()) return {};
  NSErrorPtr error;
  const QString digest = QVStreamingHashStringWithFilePathSync(path, QVStreamingHashTypeMD5, &error);
  if (digest.isNull()) {
    NSLog(QStringLiteral("Error hashing file: %@ -- %@"), path, error);
  }
  return digest;
}

QString QVUniqueIdentifierGenerator::uniqueIdFromEpubPath(const QString &path) {
  const QString opf = QVEpubUtility::opfPathFromEpubPath(path);
  return opf.isNull() ? QString() : md5FromPath(opf);
}

#pragma once
// Content identifiers of documents: the MD5 of a PDF, or of an unpacked EPUB's package document,
// so that one document has one identifier wherever it lies.

#include <QString>

class QVUniqueIdentifierGenerator {
public:
  // 32 upper-case hexadecimal digits; null for an empty path or an unreadable file (logged).
  static QString md5FromPath(const QString &path);
  static QString uniqueIdFromPdfPath(const QString &path) { return md5FromPath(path); }
  static QString uniqueIdFromEpubPath(const QString &path);
  static QString uniqueIdFromOrvellePath(const QString &path) { return uniqueIdFromEpubPath(path); }
};

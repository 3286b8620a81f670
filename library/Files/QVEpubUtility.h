#pragma once
// Finds an unpacked EPUB's package document through its META-INF/container.xml.

#include <QString>

class QVEpubUtility {
public:
  // The package document's full path, or null (no container, no OEBPS rootfile, or a rootfile
  // path that would leave the book's folder).
  static QString opfPathFromEpubPath(const QString &epubPath);
};

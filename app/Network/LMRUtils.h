#pragma once
// Small helpers of the web API.

#include <QString>

class LMRUtils {
public:
  LMRUtils() = delete;

  // The type identifier of the file name's extension (any case) among the document types the
  // application handles; nil for any other.
  static QString utiFromFilename(const QString &filename);
};

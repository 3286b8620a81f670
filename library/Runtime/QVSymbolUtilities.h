#pragma once
// Looks a symbol up in a shared library at run time.

#include <QString>

class QVSymbolUtilities {
public:
  // The symbol's address, or null. The library stays loaded.
  static void *symbolFromFrameworkPath(const QString &path, const QString &symbolName);
  // The symbol read as the address of a string constant (a NUL-terminated UTF-8 text pointer);
  // a null string when the symbol does not exist.
  static QString stringFromFrameworkPath(const QString &path, const QString &symbolName);
};

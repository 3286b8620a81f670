#include "FixturePaths.h"
#include "LumoraExecutable.h"

namespace lumora::test {

QString fixturesDirectory() { return QStringLiteral(LUMORA_FIXTURES); }

QString fixturesExecutable() {
#ifdef LUMORA_FIXTURES_EXECUTABLE
  return QStringLiteral(LUMORA_FIXTURES_EXECUTABLE);
#else
  return QString();
#endif
}

QString lumoraExecutable() {
#ifdef LUMORA_EXECUTABLE
  return QStringLiteral(LUMORA_EXECUTABLE);
#else
  return QString();
#endif
}

} // namespace lumora::test

#include "FixturePaths.h"

namespace lumora::test {

QString fixturesDirectory() { return QStringLiteral(LUMORA_FIXTURES); }

QString fixturesExecutable() {
#ifdef LUMORA_FIXTURES_EXECUTABLE
  return QStringLiteral(LUMORA_FIXTURES_EXECUTABLE);
#else
  return QString();
#endif
}

} // namespace lumora::test

#pragma once
// Where the lumora executable of this build is, for the tests that run the application itself
// (defined with the other paths, in FixturePaths.cpp).

#include <QString>

namespace lumora::test {

// Empty in a build without the application.
QString lumoraExecutable();

} // namespace lumora::test

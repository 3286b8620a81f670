#pragma once
// Where the tests' data and the fixture executable are. Kept out of the compile lines of every
// other file, so that a checkout in another folder still shares their compiler-cache entries.

#include <QString>

namespace lumora::test {

// tests/fixtures of this checkout.
QString fixturesDirectory();
// The lumora-fixtures executable of this build.
QString fixturesExecutable();

} // namespace lumora::test

#pragma once
// A description of the whole controller hierarchy, for debugging.

#include <QString>

namespace QV {

// The recursive description of the key window's root view controller; empty without one.
QString debugVCHierarchyDescription();

} // namespace QV

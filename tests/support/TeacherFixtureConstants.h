#pragma once
// What the teacher fixture's constants document names, for routes that answer in names.

#include <QString>

namespace lumora::test {

// The name of a category (or subcategory) code; empty for an unknown one.
QString teacherFixtureCategoryName(qlonglong code);

} // namespace lumora::test

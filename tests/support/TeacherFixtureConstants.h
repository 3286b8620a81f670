#pragma once
// What the teacher fixture's constants document names, for routes that answer in names.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace lumora::test {

// The name of a category (or subcategory) code; empty for an unknown one.
QString teacherFixtureCategoryName(qlonglong code);

struct TeacherFixtureAccount;
// The institution a course update names by a plain value (an affiliated one's tarvidId, else the
// name typed), as the course holds it; none for an empty or unknown value.
std::optional<QVariantMap> teacherFixtureInstitution(const TeacherFixtureAccount &teacher, const QVariant &sent);

} // namespace lumora::test

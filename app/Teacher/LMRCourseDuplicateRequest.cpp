#include "LMRCourseDuplicateRequest.h"

const LMRModelClass &LMRCourseDuplicateRequest::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRCourseDuplicateRequest>(QStringLiteral("LMRCourseDuplicateRequest"), nullptr, {text(QStringLiteral("originalCourseId")), boolean(QStringLiteral("inSession")), text(QStringLiteral("longName")), date(QStringLiteral("startDate")), date(QStringLiteral("endDate")), number(QStringLiteral("duration")), boolean(QStringLiteral("removeAnnouncements"))});
  return cls;
}

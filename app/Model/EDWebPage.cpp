#include "Model/EDWebPage.h"

#include "Model/EDEnhancedCourse.h"

std::shared_ptr<EDEnhancedCourse> EDWebPage::course() const {
  return objectForKey<EDEnhancedCourse>(QStringLiteral("course"));
}
void EDWebPage::setCourse(const std::shared_ptr<EDEnhancedCourse> &value) { setValue(value, QStringLiteral("course")); }

QString EDWebPage::standardPageIDWithCourseID(const QString &courseID, const QString &pageType) {
  static const QStringList standard{QStringLiteral("desc"), QStringLiteral("instructor"), QStringLiteral("outline")};
  if (!standard.contains(pageType)) return QString();
  return courseID + pageType;
}

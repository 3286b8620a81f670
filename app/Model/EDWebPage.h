#pragma once
// An info page of an enhanced course: overview, instructor, outline or a custom page.

#include "Model/EDManagedObject.h"

#include <memory>
#include <vector>

class EDEnhancedCourse;

class EDWebPage : public EDManagedObject {
public:
  static inline const QString entityName = QStringLiteral("EDWebPage");

  QString pageID() const { return stringForKey(QStringLiteral("pageID")); }
  void setPageID(const QString &v) { setValue(v, QStringLiteral("pageID")); }
  QString pageType() const { return stringForKey(QStringLiteral("pageType")); }
  void setPageType(const QString &v) { setValue(v, QStringLiteral("pageType")); }
  QString title() const { return stringForKey(QStringLiteral("title")); }
  void setTitle(const QString &v) { setValue(v, QStringLiteral("title")); }
  QString body() const { return stringForKey(QStringLiteral("body")); }
  void setBody(const QString &v) { setValue(v, QStringLiteral("body")); }
  QString plainTextBody() const { return stringForKey(QStringLiteral("plainTextBody")); }
  void setPlainTextBody(const QString &v) { setValue(v, QStringLiteral("plainTextBody")); }
  NSInteger order() const { return integerForKey(QStringLiteral("order")); }
  void setOrder(NSInteger v) { setValue(v, QStringLiteral("order")); }
  std::optional<NSDate> dateCreated() const { return dateForKey(QStringLiteral("dateCreated")); }
  void setDateCreated(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("dateCreated")); }

  std::shared_ptr<EDEnhancedCourse> course() const;
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &value);

  // The ID of a standard page: the course ID followed by "desc", "instructor" or "outline"; nil
  // for any other page type.
  static QString standardPageIDWithCourseID(const QString &courseID, const QString &pageType);
};

using EDWebPagePtr = std::shared_ptr<EDWebPage>;

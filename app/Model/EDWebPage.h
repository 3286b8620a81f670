#pragma once
// An info page of an enhanced course: overview, instructor, outline or a custom page.

#include "Model/EDManagedObject.h"

#include <memory>
#include <vector>

class EDEnhancedCourse;

class EDWebPage : public EDManagedObject {
public:
  static inline const QString entityName = QStringLiteral("EDWebPage");

  ED_ATTRIBUTE(QString, pageID, PageID);
  ED_ATTRIBUTE(QString, pageType, PageType);
  ED_ATTRIBUTE(QString, title, Title);
  ED_ATTRIBUTE(QString, body, Body);
  ED_ATTRIBUTE(QString, plainTextBody, PlainTextBody);
  ED_ATTRIBUTE(NSInteger, order, Order);
  ED_ATTRIBUTE(std::optional<NSDate>, dateCreated, DateCreated);

  std::shared_ptr<EDEnhancedCourse> course() const;
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &value);

  // The ID of a standard page: the course ID followed by "desc", "instructor" or "outline"; nil
  // for any other page type.
  static QString standardPageIDWithCourseID(const QString &courseID, const QString &pageType);
};

using EDWebPagePtr = std::shared_ptr<EDWebPage>;

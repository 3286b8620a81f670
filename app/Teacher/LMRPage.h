#pragma once
// An info page of a course.

#include "LMRModelObject.h"

class LMRPage;
using LMRPagePtr = std::shared_ptr<LMRPage>;

class LMRPage : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRPage)
public:
  LMR_TEXT_PROPERTY(body, Body)
  LMR_TEXT_PROPERTY(course, Course)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_DATE_PROPERTY(modifyDate, ModifyDate)
  // "desc" the course overview, "instructor", "outline", "custom".
  LMR_TEXT_PROPERTY(pageType, PageType)
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_TEXT_PROPERTY(versionValue, VersionValue)

  bool isOverviewPage() const { return pageType() == QLatin1String("desc"); }
  bool isOutline() const { return pageType() == QLatin1String("outline"); }
  bool isInstructor() const { return pageType() == QLatin1String("instructor"); }
  bool isCustomPage() const { return pageType() == QLatin1String("custom"); }
  bool isNewPage() const { return !valueForKey(QStringLiteral("externalId")).isValid(); }
  // Body, course, identifier, title and type all present and non-empty (what a save needs).
  bool isValidForNewPageSave() const;
};

#pragma once
// The body of creating a course, filled by the new-course wizard.

#include "LMRModelObject.h"

class LMRCreateCourseRequest;
using LMRCreateCourseRequestPtr = std::shared_ptr<LMRCreateCourseRequest>;

class LMRCreateCourseRequest : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRCreateCourseRequest)
public:
  LMR_TEXT_PROPERTY(longName, LongName)
  LMR_TEXT_PROPERTY(shortName, ShortName)
  LMR_TEXT_PROPERTY(department, Department)
  LMR_TEXT_PROPERTY(descriptionBody, DescriptionBody)
  LMR_TEXT_PROPERTY(coverArtRef, CoverArtRef)
  LMR_TEXT_PROPERTY(originalFilename, OriginalFilename)
  LMR_TEXT_PROPERTY(outlineNumberFormat, OutlineNumberFormat)
  LMR_NUMBER_PROPERTY(inSession, InSession)
  LMR_DATE_PROPERTY(startDate, StartDate)
  LMR_DATE_PROPERTY(endDate, EndDate)
  LMR_NUMBER_PROPERTY(duration, Duration)
  LMR_NUMBER_PROPERTY(category, Category)
  LMR_NUMBER_PROPERTY(subCategory, SubCategory)
  LMR_NUMBER_PROPERTY(eduLevel, EduLevel)
  LMR_TEXT_PROPERTY(institution, Institution)
  LMR_TEXT_PROPERTY(language, Language)
  LMR_TEXT_PROPERTY(license, License)
  LMR_NUMBER_PROPERTY(isExplicit, IsExplicit)
  LMR_NUMBER_PROPERTY(allowsDiscussion, AllowsDiscussion)

  // Format, language and both names non-empty; category, level and the explicit flag present;
  // both dates of an in-session course, else a duration other than 0.
  bool isReadyForCreateCourseCall() const;
};

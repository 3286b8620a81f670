#pragma once
// A feed subscription of a course, as the server lists it. The password of a protected feed is a
// secret: never logged.

#include "LMRModelObject.h"

class LMRRSSFeed;
using LMRRSSFeedPtr = std::shared_ptr<LMRRSSFeed>;

class LMRRSSFeed : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRRSSFeed)
public:
  LMR_TEXT_PROPERTY(course, Course)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_TEXT_PROPERTY(password, Password)
  LMR_TEXT_PROPERTY(username, Username)
  LMR_TEXT_PROPERTY(state, State)
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_TEXT_PROPERTY(url, Url)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_DATE_PROPERTY(lastUpdated, LastUpdated)
  LMR_DATE_PROPERTY(modifyDate, ModifyDate)
  LMR_NUMBER_PROPERTY(numberOfSubelements, NumberOfSubelements)
};

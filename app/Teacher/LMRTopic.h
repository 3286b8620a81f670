#pragma once
// A topic that groups the posts of a course. Equal by `externalId` (both missing counts as equal).

#include "LMRModelObject.h"

class LMRTopic;
using LMRTopicPtr = std::shared_ptr<LMRTopic>;

class LMRTopic : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRTopic)
public:
  LMR_TEXT_PROPERTY(clientReferenceId, ClientReferenceId)
  LMR_TEXT_PROPERTY(course, Course)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_TEXT_PROPERTY(description, Description)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_DATE_PROPERTY(modifyDate, ModifyDate)
  LMR_TEXT_PROPERTY(name, Name)
  LMR_TEXT_PROPERTY(versionValue, VersionValue)
  LMR_NUMBER_PROPERTY(indentationLevel, IndentationLevel)
  LMR_NUMBER_PROPERTY(rank, Rank)
  LMR_TEXT_PROPERTY(type, Type)

  bool isEqual(const LMRModelObjectPtr &other) const;
  size_t hash() const;
};

#pragma once
// A post of a course with its activities. A post sent on its own never carries the client-only
// announcement topic.

#include "LMRActivity.h"

class LMRPost;
using LMRPostPtr = std::shared_ptr<LMRPost>;

class LMRPost : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRPost)
public:
  LMRPost() = default;
  static LMRPostPtr initWithPost(const LMRModelObjectPtr &other);
  LMRModelObjectPtr copyObject() const override;

  LMR_TEXT_PROPERTY(authorZelvarId, AuthorZelvarId)
  LMR_TEXT_PROPERTY(course, Course)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_TEXT_PROPERTY(message, Message)
  LMR_DATE_PROPERTY(modifyDate, ModifyDate)
  LMR_TEXT_PROPERTY(postState, PostState)
  LMR_TEXT_PROPERTY(postStateValue, PostStateValue)
  LMR_DATE_PROPERTY(publishDate, PublishDate)
  LMR_NUMBER_PROPERTY(rankForTopic, RankForTopic)
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(topic, Topic)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_TEXT_PROPERTY(versionValue, VersionValue)
  LMR_LIST_PROPERTY(activities, Activities, LMRActivity)
  // As many as activities() holds; counting unwraps none of them.
  qsizetype activitiesCount() const { return objectCount<LMRActivity>(QStringLiteral("activities")); }

  bool isPublished() const;

  void willMarshall() override;
  void didMarshall() override;

private:
  bool m_wasInAnnouncementTopic = false;
};

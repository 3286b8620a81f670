#include "LMRPost.h"

#include "NSObject+PropertyCopying.h"

#include "Model/EDPost.h"

const LMRModelClass &LMRPost::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRPost>(
      QStringLiteral("LMRPost"), nullptr,
      {text(QStringLiteral("authorZelvarId")), text(QStringLiteral("course")), date(QStringLiteral("createDate")),
       text(QStringLiteral("externalId")), text(QStringLiteral("message")), date(QStringLiteral("modifyDate")),
       text(QStringLiteral("postState")), text(QStringLiteral("postStateValue")), date(QStringLiteral("publishDate")),
       number(QStringLiteral("rankForTopic")), text(QStringLiteral("title")), text(QStringLiteral("topic")),
       text(QStringLiteral("type")), text(QStringLiteral("versionValue")), array(QStringLiteral("activities"))},
      {.excludedProperties =
           QStringList{QStringLiteral("createDate"), QStringLiteral("publishDate"), QStringLiteral("postStateValue"),
                       QStringLiteral("type"), QStringLiteral("versionValue")},
       .collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("activities"), &LMRActivity::modelClass}}});
  return cls;
}

LMRPostPtr LMRPost::initWithPost(const LMRModelObjectPtr &other) {
  auto post = std::make_shared<LMRPost>();
  if (other) LMR::setPropertiesFromObject(*post, *other);
  return post;
}

LMRModelObjectPtr LMRPost::copyObject() const {
  auto post = std::make_shared<LMRPost>();
  LMR::setPropertiesFromObject(*post, *this);
  return post;
}

bool LMRPost::isPublished() const { return postState() == QLatin1String("PUBLISHED") || publishDate().has_value(); }

void LMRPost::willMarshall() {
  m_wasInAnnouncementTopic = false;
  if (valueForKey(QStringLiteral("topic")).isValid() && topic() == EDPost::announcementTopicIDForCourseID(course())) {
    setTopic(QString());
    m_wasInAnnouncementTopic = true;
  }
}

void LMRPost::didMarshall() {
  if (!m_wasInAnnouncementTopic) return;
  setTopic(EDPost::announcementTopicIDForCourseID(course()));
  m_wasInAnnouncementTopic = false;
}

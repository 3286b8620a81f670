#include "Model/EDTopic.h"

#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"

std::shared_ptr<EDEnhancedCourse> EDTopic::course() const {
  return objectForKey<EDEnhancedCourse>(QStringLiteral("course"));
}
void EDTopic::setCourse(const std::shared_ptr<EDEnhancedCourse> &value) { setValue(value, QStringLiteral("course")); }
std::shared_ptr<EDTopic> EDTopic::parentTopic() const { return objectForKey<EDTopic>(QStringLiteral("parentTopic")); }
void EDTopic::setParentTopic(const std::shared_ptr<EDTopic> &value) { setValue(value, QStringLiteral("parentTopic")); }
std::vector<std::shared_ptr<EDTopic>> EDTopic::childrenTopics() const {
  return objectsForKey<EDTopic>(QStringLiteral("childrenTopics"));
}
std::shared_ptr<EDTopic> EDTopic::rootTopic() const { return objectForKey<EDTopic>(QStringLiteral("rootTopic")); }
void EDTopic::setRootTopic(const std::shared_ptr<EDTopic> &value) { setValue(value, QStringLiteral("rootTopic")); }
std::vector<std::shared_ptr<EDTopic>> EDTopic::descendentTopics() const {
  return objectsForKey<EDTopic>(QStringLiteral("descendentTopics"));
}
std::vector<std::shared_ptr<EDPost>> EDTopic::posts() const { return objectsForKey<EDPost>(QStringLiteral("posts")); }
std::vector<std::shared_ptr<EDPost>> EDTopic::umbrellaPosts() const {
  return objectsForKey<EDPost>(QStringLiteral("umbrellaPosts"));
}

bool EDTopic::hasUnreadItem() const {
  return countOfEntity(EDPost::entityName,
                       NSPredicate::predicateWithFormat(QStringLiteral("topic == %@ AND (read == NO OR read == nil)"),
                                                        selfAs<EDTopic>()),
                       1) > 0;
}

#include "Model/EDPost.h"

#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDTopic.h"

std::shared_ptr<EDEnhancedCourse> EDPost::course() const {
  return objectForKey<EDEnhancedCourse>(QStringLiteral("course"));
}
void EDPost::setCourse(const std::shared_ptr<EDEnhancedCourse> &value) { setValue(value, QStringLiteral("course")); }
std::shared_ptr<EDTopic> EDPost::topic() const { return objectForKey<EDTopic>(QStringLiteral("topic")); }
void EDPost::setTopic(const std::shared_ptr<EDTopic> &value) { setValue(value, QStringLiteral("topic")); }
std::shared_ptr<EDTopic> EDPost::rootTopic() const { return objectForKey<EDTopic>(QStringLiteral("rootTopic")); }
void EDPost::setRootTopic(const std::shared_ptr<EDTopic> &value) { setValue(value, QStringLiteral("rootTopic")); }
std::shared_ptr<EDInstructor> EDPost::author() const { return objectForKey<EDInstructor>(QStringLiteral("author")); }
void EDPost::setAuthor(const std::shared_ptr<EDInstructor> &value) { setValue(value, QStringLiteral("author")); }
std::vector<std::shared_ptr<EDAssignment>> EDPost::assignments() const {
  return objectsForKey<EDAssignment>(QStringLiteral("assignments"));
}
std::vector<std::shared_ptr<EDDiscussion>> EDPost::discussions() const {
  return objectsForKey<EDDiscussion>(QStringLiteral("discussions"));
}

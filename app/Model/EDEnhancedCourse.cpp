#include "Model/EDEnhancedCourse.h"

#include "Model/EDDiscussion.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"

std::vector<std::shared_ptr<EDPost>> EDEnhancedCourse::posts() const {
  return objectsForKey<EDPost>(QStringLiteral("posts"));
}
std::vector<std::shared_ptr<EDTopic>> EDEnhancedCourse::topics() const {
  return objectsForKey<EDTopic>(QStringLiteral("topics"));
}
std::vector<std::shared_ptr<EDWebPage>> EDEnhancedCourse::infoPages() const {
  return objectsForKey<EDWebPage>(QStringLiteral("infoPages"));
}
std::vector<std::shared_ptr<EDDiscussion>> EDEnhancedCourse::discussions() const {
  return objectsForKey<EDDiscussion>(QStringLiteral("discussions"));
}
std::vector<std::shared_ptr<EDInstructor>> EDEnhancedCourse::instructors() const {
  return objectsForKey<EDInstructor>(QStringLiteral("instructors"));
}
std::shared_ptr<EDStudent> EDEnhancedCourse::student() const {
  return objectForKey<EDStudent>(QStringLiteral("student"));
}
void EDEnhancedCourse::setStudent(const std::shared_ptr<EDStudent> &value) {
  setValue(value, QStringLiteral("student"));
}

#include "LMRUpdateCourseRequest.h"

#include "NSObject+PropertyCopying.h"

const LMRModelClass &LMRUpdateCourseRequest::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRUpdateCourseRequest>(
      QStringLiteral("LMRUpdateCourseRequest"), &LMRCourse::modelClass(),
      {text(QStringLiteral("serviceURL")), text(QStringLiteral("courseTeacher")), array(QStringLiteral("contributors"))},
      {.excludedProperties = QStringList{QStringLiteral("discussions"), QStringLiteral("materials"),
                                         QStringLiteral("posts"), QStringLiteral("topics"),
                                         QStringLiteral("courseTeachers"), QStringLiteral("pages")}});
  return cls;
}

LMRUpdateCourseRequestPtr LMRUpdateCourseRequest::initWithCourse(const LMRCoursePtr &course,
                                                                 const QString &serviceURL) {
  auto request = std::make_shared<LMRUpdateCourseRequest>();
  if (course) LMR::setPropertiesFromObject(*request, *course);
  request->setServiceURL(serviceURL);
  return request;
}

void LMRUpdateCourseRequest::willMarshall() {
  const auto owner = courseOwner();
  setValueForKey(QStringLiteral("courseTeacher"),
                 owner ? owner->valueForKey(QStringLiteral("externalId")) : QVariant());
  QStringList ids;
  for (const auto &teacher : courseTeachers())
    ids.append(teacher->valueForKey(QStringLiteral("externalId")).toString());
  setContributors(ids);
  setType(QStringLiteral("FullCourse"));
  if (const auto institution = this->institution())
    setValueForKey(QStringLiteral("institution"), institution->isAffiliated().toBool()
                                                      ? institution->valueForKey(QStringLiteral("tarvidId"))
                                                      : institution->valueForKey(QStringLiteral("name")));
}

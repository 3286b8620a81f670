#pragma once
// The whole of one course as the teacher web API delivers it. After unmarshalling, activities
// refer to the course's own material objects (matched by `externalId`), and an in-session course
// carries a client-only "Announcements" topic first that collects the posts without topic; the
// topic is taken out while the course is marshalled.

#include "LMRCourseTeacher.h"
#include "LMRInstitution.h"
#include "LMRMaterial.h"
#include "LMRPage.h"
#include "LMRPost.h"
#include "LMRTopic.h"

#include <QHash>

class LMRCourse;
using LMRCoursePtr = std::shared_ptr<LMRCourse>;

class LMRCourse : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRCourse)
public:
  LMRCourse() = default;
  // A copy of `other`'s properties; empty for none.
  static LMRCoursePtr initWithCourse(const LMRModelObjectPtr &other);
  LMRModelObjectPtr copyObject() const override;
  LMRCoursePtr copy() const { return std::static_pointer_cast<LMRCourse>(copyObject()); }

  LMR_NUMBER_PROPERTY(tarvidId, TarvidId)
  LMR_TEXT_PROPERTY(addToShelfUrl, AddToShelfUrl)
  LMR_TEXT_PROPERTY(binderColor, BinderColor)
  LMR_TEXT_PROPERTY(canDelete, CanDelete)
  LMR_NUMBER_PROPERTY(category, Category)
  LMR_TEXT_PROPERTY(courseUrl, CourseUrl)
  LMR_TEXT_PROPERTY(coverArtRef, CoverArtRef)
  LMR_TEXT_PROPERTY(coverArtUrl, CoverArtUrl)
  LMR_TEXT_PROPERTY(originalFilename, OriginalFilename)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_TEXT_PROPERTY(description, Description)
  LMR_TEXT_PROPERTY(department, Department)
  LMR_TEXT_PROPERTY(duration, Duration)
  LMR_TEXT_PROPERTY(eduLevel, EduLevel)
  LMR_DATE_PROPERTY(endDate, EndDate)
  LMR_TEXT_PROPERTY(enrollmentCode, EnrollmentCode)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_NUMBER_PROPERTY(inSession, InSession)
  LMR_NUMBER_PROPERTY(institutionTarvidId, InstitutionTarvidId)
  LMR_TEXT_PROPERTY(instructorZelvarId, InstructorZelvarId)
  LMR_NUMBER_PROPERTY(isExplicit, IsExplicit)
  LMR_TEXT_PROPERTY(language, Language)
  LMR_TEXT_PROPERTY(license, License)
  LMR_TEXT_PROPERTY(location, Location)
  LMR_TEXT_PROPERTY(longName, LongName)
  LMR_DATE_PROPERTY(modifyDate, ModifyDate)
  LMR_TEXT_PROPERTY(outlineNumberFormat, OutlineNumberFormat)
  LMR_TEXT_PROPERTY(publishState, PublishState)
  LMR_TEXT_PROPERTY(shortName, ShortName)
  LMR_TEXT_PROPERTY(socialLinkUrl, SocialLinkUrl)
  LMR_DATE_PROPERTY(startDate, StartDate)
  LMR_TEXT_PROPERTY(storeUrl, StoreUrl)
  LMR_NUMBER_PROPERTY(subCategory, SubCategory)
  LMR_VALUE_PROPERTY(transferRecipient, TransferRecipient, QVariantMap)
  LMR_TEXT_PROPERTY(versionValue, VersionValue)
  LMR_TEXT_PROPERTY(visibility, Visibility)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_NUMBER_PROPERTY(allowNewStudents, AllowNewStudents)
  LMR_OBJECT_PROPERTY(institution, Institution, LMRInstitution)
  LMR_LIST_PROPERTY(courseTeachers, CourseTeachers, LMRCourseTeacher)
  LMR_LIST_PROPERTY(materials, Materials, LMRMaterial)
  LMR_LIST_PROPERTY(pages, Pages, LMRPage)
  LMR_LIST_PROPERTY(posts, Posts, LMRPost)
  LMR_LIST_PROPERTY(topics, Topics, LMRTopic)
  LMR_NUMBER_PROPERTY(allowsDiscussion, AllowsDiscussion)
  LMR_TEXT_PROPERTY(enrollmentType, EnrollmentType)

  bool isInSession() const { return inSession().toBool(); }
  QList<LMRMaterialPtr> materialsSortedByRank() const;
  QVariant lowestMaterialRank() const;
  // Materials whose origin is "ingested" or "rss".
  QList<LMRMaterialPtr> rssMaterials() const;
  bool isMaterialInCourseMaterials(const LMRMaterialPtr &material) const;
  LMRMaterialPtr lookupMaterialByExternalID(const QString &externalId) const;
  QList<LMRPagePtr> pagesSortedByCreatDate() const;
  // "Instructor" and "Outline", made new at each call.
  static QList<LMRPagePtr> defaultPages();
  // The overview page, the two default pages, then the others oldest first.
  QList<LMRPagePtr> pagesWithDefaultCreatedPages() const;
  LMRPagePtr overviewPage() const;
  // The first course teacher whose role is exactly "owner".
  LMRCourseTeacherPtr courseOwner() const;
  // The editors' display names when the course has two or more teachers.
  QStringList contributorLists() const;
  bool containsCourseImage() const { return !coverArtRef().isEmpty(); }
  bool containsSubcategory() const { return subCategory().isValid(); }
  bool isAutoApproveOn() const { return enrollmentType() != QLatin1String("MANUAL"); }
  bool isPublicCourse() const { return visibility() == QLatin1String("PUBLIC"); }
  bool isPrivateCourse() const { return visibility() == QLatin1String("PRIVATE"); }
  QString localizedCourseTypeTitle() const;
  QString formatedDuration() const;
  NSInteger formattedEduLevel() const;
  static const QHash<QString, NSInteger> &eduLevelFormattedMap();

  void didUnmarshall(const QVariantMap &json) override;
  void willMarshall() override;
  void didMarshall() override;
};

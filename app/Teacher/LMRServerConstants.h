#pragma once
// The reference lists the server publishes. Institution-type codes of 98 or less are held plus 99
// in memory (so they line up with course education levels) and sent back as the server's.

#include "LMRGenericProperty.h"

#include <QSet>

#include <mutex>

class LMRServerConstants;
using LMRServerConstantsPtr = std::shared_ptr<LMRServerConstants>;

class LMRServerConstants : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRServerConstants)
public:
  // Institution-type codes up to 98 are held plus 99 in memory.
  static constexpr long long kInstitutionTypeOffset = 99;

  LMR_LIST_PROPERTY(categories, Categories, LMRGenericProperty)
  LMR_LIST_PROPERTY(courseAccessStates, CourseAccessStates, LMRGenericProperty)
  LMR_LIST_PROPERTY(creativeCommons, CreativeCommons, LMRGenericProperty)
  LMR_LIST_PROPERTY(institutionTypes, InstitutionTypes, LMRGenericProperty)
  LMR_LIST_PROPERTY(languages, Languages, LMRGenericProperty)
  LMR_LIST_PROPERTY(postStates, PostStates, LMRGenericProperty)
  LMR_LIST_PROPERTY(teacherPermissions, TeacherPermissions, LMRGenericProperty)
  LMR_LIST_PROPERTY(teacherRoles, TeacherRoles, LMRGenericProperty)
  LMR_LIST_PROPERTY(userRoles, UserRoles, LMRGenericProperty)

  LMRGenericPropertyPtr lookupForCategory(NSInteger category) const;
  LMRGenericPropertyPtr lookupForSubcategory(NSInteger subcategory, const LMRGenericPropertyPtr &category) const;
  LMRGenericPropertyPtr lookupForLanguage(const QString &language) const;
  // Levels below 10 are looked up as level + 100.
  LMRGenericPropertyPtr lookupForEduLevel(NSInteger level) const;

  void didUnmarshall(const QVariantMap &json) override;
  void willMarshall() override;
  void didMarshall() override;

private:
  std::mutex m_shiftLock;
  QSet<const LMRGenericProperty *> m_shifted;
};

#pragma once
// The teacher's own operations that a wake answer names (on the teacher's server pod).

#include "Network/LMRResourceOperation.h"

#include <QHash>

class LMRWakeOperations {
public:
  // Property name to the JSON member read in its place.
  static QHash<QString, QString> extraPropertyMappings() {
    return {{QStringLiteral("createCourse"), QStringLiteral("newCourse")}};
  }

  const LMRResourceOperationPtr &requiredTerms() const { return m_requiredTerms; }
  void setRequiredTerms(const LMRResourceOperationPtr &value) { m_requiredTerms = value; }
  const LMRResourceOperationPtr &courses() const { return m_courses; }
  void setCourses(const LMRResourceOperationPtr &value) { m_courses = value; }
  const LMRResourceOperationPtr &createCourse() const { return m_createCourse; } // JSON "newCourse"
  void setCreateCourse(const LMRResourceOperationPtr &value) { m_createCourse = value; }
  const LMRResourceOperationPtr &scan() const { return m_scan; }
  void setScan(const LMRResourceOperationPtr &value) { m_scan = value; }
  const LMRResourceOperationPtr &teacher() const { return m_teacher; }
  void setTeacher(const LMRResourceOperationPtr &value) { m_teacher = value; }

private:
  LMRResourceOperationPtr m_requiredTerms;
  LMRResourceOperationPtr m_courses;
  LMRResourceOperationPtr m_createCourse;
  LMRResourceOperationPtr m_scan;
  LMRResourceOperationPtr m_teacher;
};

using LMRWakeOperationsPtr = std::shared_ptr<LMRWakeOperations>;

#pragma once
// The teacher web API operations learnt so far: first from the bootstrap properties document,
// then from each wake answer. Kept by the teacher session, which guards it with its lock.

#include "Network/LMRPropertiesOperations.h"
#include "Network/LMRWakeResponse.h"

#include <QHash>

class LMRBootstrapURLs {
public:
  // Takes wake, login, localizations, constants and auth from the document (each replaced, also by
  // none); without a document only constants is cleared. Ready for a wake afterwards in both cases.
  void addPropertiesResponse(const LMRPropertiesOperationsPtr &operations);
  // Takes the teacher's operations from the answer; without any, builds the defaults of the
  // answer's pod (requiredTerms then stays as it was).
  void addWakeResponse(const LMRWakeResponsePtr &wake);

  static QHash<QString, QString> extraPropertyMappings() { return LMRWakeOperations::extraPropertyMappings(); }

  // The teacher host of a server pod, "%1" standing for the pod's number (a setting; "pod%1.lumora.test"
  // unless changed).
  static QString podTeacherHostPattern();
  static void setPodTeacherHostPattern(const QString &pattern);

  bool isReadyForWake() const { return m_isReadyForWake; }
  void setIsReadyForWake(bool value) { m_isReadyForWake = value; }
  const LMRResourceOperationPtr &wake() const { return m_wake; }
  void setWake(const LMRResourceOperationPtr &value) { m_wake = value; }
  const LMRResourceOperationPtr &login() const { return m_login; }
  void setLogin(const LMRResourceOperationPtr &value) { m_login = value; }
  const LMRResourceOperationPtr &localizations() const { return m_localizations; }
  void setLocalizations(const LMRResourceOperationPtr &value) { m_localizations = value; }
  const LMRResourceOperationPtr &constants() const { return m_constants; }
  void setConstants(const LMRResourceOperationPtr &value) { m_constants = value; }
  const LMRResourceOperationPtr &agreedTerms() const { return m_agreedTerms; } // never filled
  void setAgreedTerms(const LMRResourceOperationPtr &value) { m_agreedTerms = value; }
  const LMRResourceOperationPtr &requiredTerms() const { return m_requiredTerms; }
  void setRequiredTerms(const LMRResourceOperationPtr &value) { m_requiredTerms = value; }
  const LMRResourceOperationPtr &auth() const { return m_auth; }
  void setAuth(const LMRResourceOperationPtr &value) { m_auth = value; }
  const LMRResourceOperationPtr &courses() const { return m_courses; }
  void setCourses(const LMRResourceOperationPtr &value) { m_courses = value; }
  const LMRResourceOperationPtr &createCourse() const { return m_createCourse; } // JSON "newCourse"
  void setCreateCourse(const LMRResourceOperationPtr &value) { m_createCourse = value; }
  const LMRResourceOperationPtr &scan() const { return m_scan; }
  void setScan(const LMRResourceOperationPtr &value) { m_scan = value; }
  const LMRResourceOperationPtr &teacher() const { return m_teacher; }
  void setTeacher(const LMRResourceOperationPtr &value) { m_teacher = value; }

private:
  bool m_isReadyForWake = false;
  LMRResourceOperationPtr m_wake;
  LMRResourceOperationPtr m_login;
  LMRResourceOperationPtr m_localizations;
  LMRResourceOperationPtr m_constants;
  LMRResourceOperationPtr m_agreedTerms;
  LMRResourceOperationPtr m_requiredTerms;
  LMRResourceOperationPtr m_auth;
  LMRResourceOperationPtr m_courses;
  LMRResourceOperationPtr m_createCourse;
  LMRResourceOperationPtr m_scan;
  LMRResourceOperationPtr m_teacher;
};

using LMRBootstrapURLsPtr = std::shared_ptr<LMRBootstrapURLs>;

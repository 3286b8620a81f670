#pragma once
// The teacher web API operations learnt so far: first from the bootstrap properties document,
// then from each wake answer. Kept by the teacher session, which guards it with its lock.

#include "Network/LMRPropertiesOperations.h"
#include "Network/LMRWakeResponse.h"

class LMRBootstrapURLs;
using LMRBootstrapURLsPtr = std::shared_ptr<LMRBootstrapURLs>;

class LMRBootstrapURLs : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRBootstrapURLs)
public:
  // Takes wake, login, localizations, constants and auth from the document (each replaced, also by
  // none); without a document only constants is cleared. Ready for a wake afterwards in both cases.
  void addPropertiesResponse(const LMRPropertiesOperationsPtr &operations);
  // Takes the teacher's operations from the answer; without any, builds the defaults of the
  // answer's pod (requiredTerms then stays as it was).
  void addWakeResponse(const LMRWakeResponsePtr &wake);

  static QHash<QString, QString> extraPropertyMappings() { return LMRWakeOperations::extraPropertyMappings(); }

  // The teacher host of a server pod, "%1" standing for the pod's number (a setting;
  // "pod%1.lumora.test" unless changed).
  static QString podTeacherHostPattern();
  static void setPodTeacherHostPattern(const QString &pattern);

  LMR_BOOL_PROPERTY(isReadyForWake, IsReadyForWake)
  LMR_OBJECT_PROPERTY(wake, Wake, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(login, Login, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(localizations, Localizations, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(constants, Constants, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(agreedTerms, AgreedTerms, LMRResourceOperation) // never filled
  LMR_OBJECT_PROPERTY(requiredTerms, RequiredTerms, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(auth, Auth, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(courses, Courses, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(createCourse, CreateCourse, LMRResourceOperation) // JSON "newCourse"
  LMR_OBJECT_PROPERTY(scan, Scan, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(teacher, Teacher, LMRResourceOperation)
};

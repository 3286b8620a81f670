#pragma once
// Faults of the calendar store.

#include "Foundation/NSError.h"

#include <QString>

inline const QString EKErrorDomain = QStringLiteral("EKErrorDomain");

enum EKErrorCode : NSInteger {
  EKErrorEventNotMutable = 0,
  EKErrorNoCalendar = 1,
  EKErrorNoStartDate = 2,
  EKErrorNoEndDate = 3,
  EKErrorDatesInverted = 4,
  EKErrorInternalFailure = 5,
  EKErrorObjectBelongsToDifferentStore = 11,
  // The event is not (or no longer) in the store.
  EKErrorEventNotFound = 100,
  // The application has no access to the calendar store.
  EKErrorAccessDenied = 101,
};

inline NSErrorPtr EKMakeError(EKErrorCode code, const QString &description) {
  return NSError::errorWithDomain(EKErrorDomain, code, {{NSLocalizedDescriptionKey, description}});
}

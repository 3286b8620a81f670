#pragma once
// Error codes and user-info keys of the object store (domain NSCocoaErrorDomain).

#include "Foundation/NSError.h"

#include <QString>

enum : NSInteger {
  NSManagedObjectValidationError = 1550,
  NSValidationMultipleErrorsError = 1560,
  NSValidationMissingMandatoryPropertyError = 1570,
  NSValidationRelationshipLacksMinimumCountError = 1580,
  NSValidationRelationshipExceedsMaximumCountError = 1590,
  NSValidationRelationshipDeniedDeleteError = 1600,
  NSManagedObjectContextLockingError = 132000,
  NSPersistentStoreCoordinatorLockingError = 132010,
  NSManagedObjectReferentialIntegrityError = 133000,
  NSManagedObjectExternalRelationshipError = 133010,
  NSManagedObjectMergeError = 133020,
  NSPersistentStoreInvalidTypeError = 134000,
  NSPersistentStoreTypeMismatchError = 134010,
  NSPersistentStoreIncompatibleSchemaError = 134020,
  NSPersistentStoreSaveError = 134030,
  NSPersistentStoreIncompleteSaveError = 134040,
  NSCoreDataError = 134060,
  NSPersistentStoreOperationError = 134070,
  NSPersistentStoreOpenError = 134080,
  NSPersistentStoreIncompatibleVersionHashError = 134100,
  NSMigrationError = 134110,
  NSMigrationMissingMappingModelError = 134140,
  NSInferredMappingModelError = 134190,
};

inline const QString NSValidationObjectErrorKey = QStringLiteral("NSValidationErrorObject");
inline const QString NSValidationKeyErrorKey = QStringLiteral("NSValidationErrorKey");
inline const QString NSValidationValueErrorKey = QStringLiteral("NSValidationErrorValue");
inline const QString NSAffectedObjectsErrorKey = QStringLiteral("NSAffectedObjectsErrorKey");
inline const QString NSAffectedStoresErrorKey = QStringLiteral("NSAffectedStoresErrorKey");
inline const QString NSPersistentStoreSaveConflictsErrorKey = QStringLiteral("conflictList");
inline const QString NSSQLiteErrorDomain = QStringLiteral("NSSQLiteErrorDomain");

namespace coredata {
// A Cocoa-domain error with a description, logged once where it is made.
NSErrorPtr makeError(NSInteger code, const QString &description, QVariantMap userInfo = {});
} // namespace coredata

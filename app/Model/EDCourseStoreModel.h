#pragma once
// The model of the course store: every entity, attribute, relationship, inverse, delete rule
// and index, under a version identifier. A change to it must stay inferable (added entities,
// optional attributes or attributes with defaults) so older stores migrate lightly.

#include "CoreData/NSManagedObjectModel.h"

#include <QString>

inline const QString kEDCourseStoreModelVersion = QStringLiteral("Lumora 1");

// The current model, built once and shared.
NSManagedObjectModelPtr EDCourseStoreModel();

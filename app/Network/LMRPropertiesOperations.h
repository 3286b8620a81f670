#pragma once
// The operations the bootstrap properties document names under "QXWeb_operations".

#include "Network/LMRResourceOperation.h"

class LMRPropertiesOperations;
using LMRPropertiesOperationsPtr = std::shared_ptr<LMRPropertiesOperations>;

class LMRPropertiesOperations : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRPropertiesOperations)
public:
  LMR_OBJECT_PROPERTY(wake, Wake, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(auth, Auth, LMRResourceOperation)   // the store-authenticated login
  LMR_OBJECT_PROPERTY(login, Login, LMRResourceOperation) // the developer login
  LMR_OBJECT_PROPERTY(localizations, Localizations, LMRResourceOperation)
  LMR_OBJECT_PROPERTY(constants, Constants, LMRResourceOperation)
};

#include "Network/LMRWakeOperations.h"

const LMRModelClass &LMRWakeOperations::modelClass() {
  static const LMRModelClass cls =
      LMRModelClass::make<LMRWakeOperations>(QStringLiteral("LMRWakeOperations"), nullptr,
                                             {LMRResourceOperation::property(QStringLiteral("requiredTerms")),
                                              LMRResourceOperation::property(QStringLiteral("courses")),
                                              LMRResourceOperation::property(QStringLiteral("createCourse")),
                                              LMRResourceOperation::property(QStringLiteral("scan")),
                                              LMRResourceOperation::property(QStringLiteral("teacher"))},
                                             {.extraPropertyMappings = extraPropertyMappings()});
  return cls;
}

#include "Model/EDBaseCourse.h"

#include "Model/EDMaterial.h"

std::vector<std::shared_ptr<EDMaterial>> EDBaseCourse::materials() const {
  return objectsForKey<EDMaterial>(QStringLiteral("materials"));
}

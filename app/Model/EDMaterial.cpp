#include "Model/EDMaterial.h"

#include "Model/EDAssignment.h"
#include "Model/EDBaseCourse.h"

std::shared_ptr<EDBaseCourse> EDMaterial::course() const {
  return objectForKey<EDBaseCourse>(QStringLiteral("course"));
}
void EDMaterial::setCourse(const std::shared_ptr<EDBaseCourse> &value) { setValue(value, QStringLiteral("course")); }
std::vector<std::shared_ptr<EDAssignment>> EDMaterial::assignments() const {
  return objectsForKey<EDAssignment>(QStringLiteral("assignments"));
}

#include "Model/EDAssignment.h"

#include "Model/EDMaterial.h"
#include "Model/EDPost.h"

std::shared_ptr<EDPost> EDAssignment::post() const { return objectForKey<EDPost>(QStringLiteral("post")); }
void EDAssignment::setPost(const std::shared_ptr<EDPost> &value) { setValue(value, QStringLiteral("post")); }
std::shared_ptr<EDMaterial> EDAssignment::material() const {
  return objectForKey<EDMaterial>(QStringLiteral("material"));
}
void EDAssignment::setMaterial(const std::shared_ptr<EDMaterial> &value) {
  setValue(value, QStringLiteral("material"));
}

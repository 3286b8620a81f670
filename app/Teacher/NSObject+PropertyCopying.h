#pragma once
// Copies the declared properties of one model object onto another: copyable values (texts,
// numbers, dates, containers shallowly, and the copyable model classes) as copies, other model
// objects shared. Unset source properties clear the receiver's. The receiver must declare every
// property of the source's chain.

#include "LMRModelObject.h"

namespace LMR {
// Every class of the source's chain, base-most first.
void setPropertiesFromObject(LMRModelObject &receiver, const LMRModelObject &source);
// Only the properties that `cls` itself declares, read-only ones skipped.
void setPropertiesFromObject(LMRModelObject &receiver, const LMRModelObject &source, const LMRModelClass &cls);
} // namespace LMR

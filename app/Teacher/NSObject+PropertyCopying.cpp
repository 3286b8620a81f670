#include "NSObject+PropertyCopying.h"

#include <vector>

namespace LMR {

void setPropertiesFromObject(LMRModelObject &receiver, const LMRModelObject &source) {
  // A fresh adapter of the same class (the common case) shares the source's table.
  if (receiver.takeStoredValuesOf(source)) return;
  std::vector<const LMRModelClass *> chain;
  for (auto cls = &source.objectClass(); cls; cls = cls->superclass())
    chain.push_back(cls);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    setPropertiesFromObject(receiver, source, **it);
}

void setPropertiesFromObject(LMRModelObject &receiver, const LMRModelObject &source, const LMRModelClass &cls) {
  const LMRModelClass &receiverClass = receiver.objectClass();
  // A receiver of the class or a subclass declares all of them.
  const bool declaresAll = receiverClass.isSubclassOfClass(cls);
  for (const auto &property : cls.declaredProperties()) {
    if (property.isReadOnly()) continue;
    // A receiver of another kind only takes what it declares.
    if (!declaresAll && !receiverClass.propertyNamed(property.name)) continue;
    QVariant value = source.valueForKey(property.name);
    if (const auto object = LMRModelObject::unwrap(value))
      if (auto copy = object->copyObject()) value = LMRModelObject::wrap(copy);
    receiver.setValueForKey(property.name, value);
  }
}

} // namespace LMR

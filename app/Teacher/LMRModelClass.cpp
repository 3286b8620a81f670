#include "LMRModelClass.h"

#include "LMRObjectMappingUtils.h"

LMRModelClass::LMRModelClass(QString name, const LMRModelClass *superclass, Factory factory,
                             std::vector<LMRPropertyDescription> properties, Hooks hooks)
    : m_name(std::move(name)), m_superclass(superclass), m_factory(std::move(factory)),
      m_properties(std::move(properties)), m_hooks(std::move(hooks)) {
  m_mayHaveComputed = m_superclass && m_superclass->m_mayHaveComputed;
  for (const auto &property : m_properties)
    if (!property.hasStorage()) m_mayHaveComputed = true;
}

bool LMRModelClass::isSubclassOfClass(const LMRModelClass &other) const {
  for (auto cls = this; cls; cls = cls->m_superclass)
    if (cls == &other) return true;
  return false;
}

const LMRPropertyDescription *LMRModelClass::propertyNamed(const QString &name) const {
  return mergedProperties().value(name, nullptr);
}

const QHash<QString, const LMRPropertyDescription *> &LMRModelClass::mergedProperties() const {
  std::call_once(m_mergedOnce, [this] {
    if (m_superclass) m_merged = m_superclass->mergedProperties();
    for (const auto &property : m_properties)
      m_merged.insert(property.name, &property);
    for (const auto *property : std::as_const(m_merged))
      if (!property->hasStorage()) m_hasComputed = true;
  });
  return m_merged;
}

bool LMRModelClass::anyMergedPropertyComputed() const {
  mergedProperties();
  return m_hasComputed;
}

const LMRModelClass::UnmarshalPlan &LMRModelClass::unmarshalPlan() const {
  std::call_once(m_planOnce, [this] {
    m_plan.working = mergedProperties();
    m_plan.mappings = extraPropertyMappings();
    m_plan.collections = collectionTypeMappings();
    for (const auto &member : m_plan.mappings)
      m_plan.working.remove(member);
    for (auto it = m_plan.mappings.cbegin(); it != m_plan.mappings.cend(); ++it)
      if (const auto *property = m_plan.working.value(it.key(), nullptr))
        m_plan.mappedFrom[it.value()].append(property);
    for (auto it = m_plan.working.cbegin(); it != m_plan.working.cend(); ++it)
      m_plan.members[it.key()].property = it.value();
    for (auto it = m_plan.mappedFrom.cbegin(); it != m_plan.mappedFrom.cend(); ++it)
      m_plan.members[it.key()].mappedProperties = it.value();
    // `members` takes no more entries: the slots may point into it.
    size_t slotCount = 8;
    while (slotCount < size_t(m_plan.members.size()) * 2)
      slotCount *= 2;
    m_plan.memberSlots.resize(slotCount);
    for (auto it = m_plan.members.cbegin(); it != m_plan.members.cend(); ++it) {
      size_t i = UnmarshalPlan::memberSlot(it.key()) & (slotCount - 1);
      while (m_plan.memberSlots[i].member)
        i = (i + 1) & (slotCount - 1);
      m_plan.memberSlots[i] = {it.key(), &it.value()};
    }
  });
  return m_plan;
}

QHash<QString, QString> LMRModelClass::extraPropertyMappings() const {
  for (auto cls = this; cls; cls = cls->m_superclass)
    if (cls->m_hooks.extraPropertyMappings) return *cls->m_hooks.extraPropertyMappings;
  return {};
}

QStringList LMRModelClass::excludedProperties() const {
  for (auto cls = this; cls; cls = cls->m_superclass)
    if (cls->m_hooks.excludedProperties) return *cls->m_hooks.excludedProperties;
  return {};
}

QHash<QString, LMRModelClassRef> LMRModelClass::collectionTypeMappings() const {
  for (auto cls = this; cls; cls = cls->m_superclass)
    if (cls->m_hooks.collectionTypeMappings) return *cls->m_hooks.collectionTypeMappings;
  return {};
}

NSDateFormatterPtr LMRModelClass::dateFormatterForPropertyNamed(const QString &propertyName) const {
  for (auto cls = this; cls; cls = cls->m_superclass)
    if (cls->m_hooks.dateFormatterForPropertyNamed) return cls->m_hooks.dateFormatterForPropertyNamed(propertyName);
  return LMRObjectMappingUtils::sharedDateFormatter();
}

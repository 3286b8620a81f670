#include "Model/EDManagedObject.h"

#include "CoreData/NSManagedObjectContext.h"

#include <QDebug>

bool EDManagedObject::saveContext() const {
  auto context = managedObjectContext();
  if (!context) {
    qWarning().noquote() << "EDManagedObject: cannot save" << entityDescription()->name() << "without a context";
    return false;
  }
  NSErrorPtr error;
  if (context->save(&error)) return true;
  qWarning().noquote() << "EDManagedObject: save failed:" << (error ? error->description() : QString());
  return false;
}

std::optional<NSDate> EDManagedObject::dateForKey(const QString &key) const {
  const QVariant value = valueForKey(key);
  if (value.metaType() != QMetaType::fromType<NSDate>()) return std::nullopt;
  return value.value<NSDate>();
}

void EDManagedObject::setDateForKey(const std::optional<NSDate> &date, const QString &key) {
  setValue(date ? QVariant::fromValue(*date) : QVariant(), key);
}

#include "CoreData/NSManagedObjectID.h"

#include <atomic>

namespace {
std::atomic<std::uint64_t> nextTemporary{1};
}

NSManagedObjectID::NSManagedObjectID(NSEntityDescriptionPtr entity, QString storeIdentifier, std::int64_t primaryKey)
    : m_entity(std::move(entity)), m_store(std::move(storeIdentifier)), m_primaryKey(primaryKey) {}

NSManagedObjectID::NSManagedObjectID(NSEntityDescriptionPtr entity)
    : m_entity(std::move(entity)), m_temporary(nextSerialNumber()) {}

NSManagedObjectID::NSManagedObjectID(NSEntityDescriptionPtr entity, std::uint64_t temporaryNumber)
    : m_entity(std::move(entity)), m_temporary(temporaryNumber) {}

std::uint64_t NSManagedObjectID::nextSerialNumber() { return nextTemporary.fetch_add(1, std::memory_order_relaxed); }

NSURL NSManagedObjectID::URIRepresentation() const {
  if (isTemporaryID())
    return NSURL::URLWithString(QStringLiteral("x-coredata:///%1/t%2").arg(m_entity->name()).arg(m_temporary));
  return NSURL::URLWithString(
      QStringLiteral("x-coredata://%1/%2/p%3").arg(m_store, m_entity->name()).arg(m_primaryKey));
}

bool NSManagedObjectID::isEqual(const NSManagedObjectID &other) const {
  if (isTemporaryID() || other.isTemporaryID())
    return this == &other || (m_temporary && m_temporary == other.m_temporary);
  return m_primaryKey == other.m_primaryKey && m_entity->rootEntity() == other.m_entity->rootEntity() &&
         m_store == other.m_store;
}

std::size_t NSManagedObjectID::hash() const {
  if (isTemporaryID()) return std::hash<std::uint64_t>()(m_temporary) ^ 0x9e3779b97f4a7c15ULL;
  return std::hash<std::int64_t>()(m_primaryKey) * 31 + std::hash<const void *>()(m_entity->rootEntity());
}

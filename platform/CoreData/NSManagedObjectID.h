#pragma once
// The identity of an object: temporary until its first save, then permanent (entity and row).
// Immutable, so usable on any thread. Its URI stays the same across launches.

#include "CoreData/NSEntityDescription.h"

#include "Foundation/NSURL.h"
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

class NSManagedObjectID;
using NSManagedObjectIDPtr = std::shared_ptr<const NSManagedObjectID>;

class NSManagedObjectID {
public:
  // A permanent ID: the row `primaryKey` of the store `storeIdentifier`.
  NSManagedObjectID(NSEntityDescriptionPtr entity, QString storeIdentifier, std::int64_t primaryKey);
  // A temporary ID, unique in the process.
  explicit NSManagedObjectID(NSEntityDescriptionPtr entity);
  // A temporary ID numbered by a number from nextSerialNumber() (an inserted object's serial).
  NSManagedObjectID(NSEntityDescriptionPtr entity, std::uint64_t temporaryNumber);
  // Numbers unique in the process, shared by object serials and temporary IDs.
  static std::uint64_t nextSerialNumber();

  const NSEntityDescriptionPtr &entity() const { return m_entity; }
  bool isTemporaryID() const { return m_primaryKey == 0; }
  const QString &storeIdentifier() const { return m_store; }
  // "x-coredata://<store>/<Entity>/p<row>"; temporary: "x-coredata:///<Entity>/t<number>".
  NSURL URIRepresentation() const;
  QString description() const { return URIRepresentation().absoluteString(); }

  bool isEqual(const NSManagedObjectID &other) const;
  std::int64_t primaryKey() const { return m_primaryKey; }
  std::uint64_t temporaryNumber() const { return m_temporary; }
  // A hash agreeing with isEqual.
  std::size_t hash() const;

private:
  NSEntityDescriptionPtr m_entity;
  QString m_store;
  std::int64_t m_primaryKey = 0;
  std::uint64_t m_temporary = 0;
};

inline bool NSManagedObjectIDEqual(const NSManagedObjectIDPtr &a, const NSManagedObjectIDPtr &b) {
  if (a == b) return true;
  return a && b && a->isEqual(*b);
}

// Hash and equality for containers keyed by ID value.
struct NSManagedObjectIDHash {
  std::size_t operator()(const NSManagedObjectIDPtr &id) const { return id ? id->hash() : 0; }
};
struct NSManagedObjectIDEqualTo {
  bool operator()(const NSManagedObjectIDPtr &a, const NSManagedObjectIDPtr &b) const {
    return NSManagedObjectIDEqual(a, b);
  }
};

Q_DECLARE_METATYPE(NSManagedObjectIDPtr)

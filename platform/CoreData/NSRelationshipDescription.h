#pragma once
// A relationship of an entity: destination, inverse, to-one or to-many, and what deleting the
// source does to the destination.

#include "CoreData/NSPropertyDescription.h"
#include "Foundation/NSObjCRuntime.h"

enum NSDeleteRule : NSUInteger {
  NSNoActionDeleteRule = 0,
  NSNullifyDeleteRule = 1,
  NSCascadeDeleteRule = 2,
  NSDenyDeleteRule = 3,
};

class NSRelationshipDescription : public NSPropertyDescription {
public:
  const NSEntityDescription *destinationEntity() const { return m_destination; }
  const NSRelationshipDescription *inverseRelationship() const { return m_inverse; }
  bool isToMany() const { return m_toMany; }
  NSDeleteRule deleteRule() const { return m_deleteRule; }
  NSUInteger minCount() const { return m_minCount; }
  NSUInteger maxCount() const { return m_toMany ? m_maxCount : 1; }
  bool isRelationship() const override { return true; }

  // A to-many whose inverse is also to-many, or that has no inverse, keeps its rows in a table of
  // its own; one of a many-to-many pair owns that table.
  bool usesJoinTable() const { return m_toMany && (!m_inverse || m_inverse->m_toMany); }
  const NSRelationshipDescription *joinTableOwner() const;

private:
  friend class NSManagedObjectModel;
  friend class NSManagedObjectModelBuilder;
  const NSEntityDescription *m_destination = nullptr;
  const NSRelationshipDescription *m_inverse = nullptr;
  QString m_destinationName;
  QString m_inverseName;
  bool m_toMany = false;
  NSDeleteRule m_deleteRule = NSNullifyDeleteRule;
  NSUInteger m_minCount = 0;
  NSUInteger m_maxCount = 0; // 0: no limit
};

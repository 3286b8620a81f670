#pragma once
// A scratch annotation store in memory, on the virtual clock, for tests of the record.

#include "AssetsEngine/AEAnnotation.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "LumoraTest.h"

#include <gtest/gtest.h>

class AnnotationStoreTest : public lumora::test::LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(AEAnnotation::managedObjectModel());
    NSErrorPtr error;
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSInMemoryStoreType, QString(), QString(), {}, &error));
    moc = NSManagedObjectContext::make();
    moc->setPersistentStoreCoordinator(coordinator);
  }
  AEAnnotationPtr insert(const QString &assetID = QStringLiteral("A"), const QString &uuid = QString(),
                         const QString &creator = kAEAnnotationCreatorIdentifierPaginet) {
    return AEAnnotation::insertAnnotationWithAssetID(assetID, creator, uuid, moc);
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(moc->save(&error));
  }
  static NSDate now() { return NSDate::date(); }
  // Unix seconds of now, as the dictionary forms carry them.
  static qulonglong unixNow() { return qulonglong(NSDate::date().timeIntervalSince1970()); }

  NSManagedObjectContextPtr moc;
};

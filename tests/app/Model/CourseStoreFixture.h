#pragma once
// A course store in the test's data folder, its main context and small helpers to fill it.

#include "CoreData/NSManagedObjectContext.h"
#include "Library/EDDatabase.h"
#include "LumoraTest.h"

#include <memory>

namespace lumora::test {

class CourseStoreTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    db = std::make_unique<EDDatabase>(QStringLiteral("Lumora"));
    context = db->mainManagedObjectContext();
    ASSERT_TRUE(context);
  }

  template <class T> std::shared_ptr<T> insert() {
    return NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, context);
  }

  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(context->save(&error)) << (error ? error->description().toStdString() : std::string());
  }

  std::unique_ptr<EDDatabase> db;
  NSManagedObjectContextPtr context;
};

} // namespace lumora::test

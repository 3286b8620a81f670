// Test entry: the application object exists offscreen before any test runs (a test that needs
// a real window system runs this program again with LUMORA_TEST_PLATFORM naming it).

#include "CoreData/NSManagedObjectContext.h"
#include "QuartzCore/CALayer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("LUMORA_TEST_PLATFORM", QStringLiteral("offscreen")).toLocal8Bit());
  QGuiApplication app(argc, argv);
  // A context used off its thread fails the test instead of logging.
  NSManagedObjectContext::setRaisesOnWrongThread(true);
  // So does a view or layer changed off the main thread.
  CALayer::setRaisesOffMainThread(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

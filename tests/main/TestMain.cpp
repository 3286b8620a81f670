// Test entry: the application object exists offscreen before any test runs (a test that needs
// a real window system runs this program again with LUMORA_TEST_PLATFORM naming it).

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/_DispatchIdle.h"
#include "QuartzCore/CALayer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

// The address sanitizer's options for every run of a test binary, ctest's or by hand, and its
// child processes. The leak check's tracking of plugins' dynamic thread-local storage records
// bogus ranges with this C library and crashes the tracer at exit; our own thread-locals are
// static and still scanned. (ctest passes one environment entry only: the suppressions.)
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() { return "detect_leaks=1:intercept_tls_get_addr=0"; }

namespace {

// The TLS library frees every thread's state in its exit handler; a network thread ending at that
// moment frees its own too, and the two freed one block twice (an abort after a passing test). Its
// state is left to the system at exit instead. This must come before Qt's TLS backend loads the
// library, whose first initialisation decides whether the handler is installed.
void TestMain_keepTLSLibraryStateAtExit() {
  void *library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_GLOBAL);
  if (!library) return;
  using Init = int (*)(std::uint64_t, const void *);
  constexpr std::uint64_t kNoAtExit = 0x00080000;
  if (const auto init = reinterpret_cast<Init>(dlsym(library, "OPENSSL_init_crypto"))) init(kNoAtExit, nullptr);
}

} // namespace

int main(int argc, char **argv) {
  TestMain_keepTLSLibraryStateAtExit();
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("LUMORA_TEST_PLATFORM", QStringLiteral("offscreen")).toLocal8Bit());
  QGuiApplication app(argc, argv);
  // A context used off its thread fails the test instead of logging.
  NSManagedObjectContext::setRaisesOnWrongThread(true);
  // So does a view or layer changed off the main thread.
  CALayer::setRaisesOffMainThread(true);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // A test may end with a background write still going (an image cache's file, say): let it end
  // before the process's static objects go.
  if (!platform::waitForIdleWorkers(5000)) qWarning("test: background work still running at exit");
  return result;
}

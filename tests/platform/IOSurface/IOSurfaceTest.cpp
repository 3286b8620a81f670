#include "IOSurface/IOSurface.h"
#include "IOSurface/IOSurfaceAccelerator.h"

#include <gtest/gtest.h>

namespace {

TEST(IOSurfaceTest, CreationChecksItsProperties) {
  struct Case {
    const char *name;
    QVariantMap properties;
    size_t allocSize; // 0: no surface
  } cases[] = {
      {"rows", {{kIOSurfaceWidth, 10}, {kIOSurfaceHeight, 3}, {kIOSurfaceBytesPerElement, 4}}, 120},
      {"padded rows", {{kIOSurfaceWidth, 10}, {kIOSurfaceHeight, 3}, {kIOSurfaceBytesPerRow, 64}}, 192},
      {"bytes only", {{kIOSurfaceAllocSize, 1000}}, 1000},
      {"rows too short", {{kIOSurfaceWidth, 10}, {kIOSurfaceBytesPerElement, 4}, {kIOSurfaceBytesPerRow, 39}}, 0},
      {"allocation too small", {{kIOSurfaceWidth, 10}, {kIOSurfaceHeight, 3}, {kIOSurfaceAllocSize, 29}}, 0},
      {"negative", {{kIOSurfaceWidth, -1}, {kIOSurfaceHeight, 3}}, 0},
      {"not a number", {{kIOSurfaceWidth, QStringLiteral("wide")}, {kIOSurfaceHeight, 3}}, 0},
      {"empty", {}, 0},
      {"plane beyond the allocation",
       {{kIOSurfaceAllocSize, 100},
        {kIOSurfacePlaneInfo, QVariantList{QVariantMap{{kIOSurfacePlaneWidth, 10},
                                                       {kIOSurfacePlaneHeight, 10},
                                                       {kIOSurfacePlaneBytesPerRow, 10},
                                                       {kIOSurfacePlaneOffset, 50}}}}},
       0},
  };
  for (const auto &c : cases) {
    const IOSurfaceRef surface = IOSurfaceCreate(c.properties);
    EXPECT_EQ(IOSurfaceGetAllocSize(surface), c.allocSize) << c.name;
  }
}

TEST(IOSurfaceTest, UnlockWithoutLockFails) {
  const IOSurfaceRef surface = IOSurfaceCreate({{kIOSurfaceAllocSize, 16}});
  ASSERT_TRUE(surface);
  EXPECT_EQ(IOSurfaceUnlock(surface, 0, nullptr), kIOReturnNotLocked);
  uint32_t before = 0, after = 0;
  EXPECT_EQ(IOSurfaceLock(surface, 0, &before), kIOReturnSuccess);
  EXPECT_EQ(IOSurfaceUnlock(surface, 0, &after), kIOReturnSuccess);
  EXPECT_EQ(after, before + 1); // a write changes the seed
}

TEST(IOSurfaceTest, AcceleratorRefusesWhatItCannotConvert) {
  IOSurfaceAcceleratorRef accelerator;
  ASSERT_EQ(IOSurfaceAcceleratorCreate({}, &accelerator), kIOReturnSuccess);
  const auto bgra = [](int width, int height) {
    return IOSurfaceCreate({{kIOSurfaceWidth, width},
                            {kIOSurfaceHeight, height},
                            {kIOSurfaceBytesPerElement, 4},
                            {kIOSurfacePixelFormat, kIOSurfacePixelFormatBGRA}});
  };
  const IOSurfaceRef source = bgra(4, 4);
  static_cast<uint8_t *>(IOSurfaceGetBaseAddress(source))[5] = 77;
  const IOSurfaceRef jpeg = IOSurfaceCreate(
      {{kIOSurfaceWidth, 4}, {kIOSurfaceHeight, 4}, {kIOSurfacePixelFormat, kIOSurfacePixelFormatJPEG}});
  EXPECT_EQ(IOSurfaceAcceleratorTransferSurface(accelerator, source, bgra(4, 5), {}), kIOReturnBadArgument);
  EXPECT_EQ(IOSurfaceAcceleratorTransferSurface(accelerator, jpeg, bgra(4, 4), {}), kIOReturnUnsupported);
  EXPECT_EQ(IOSurfaceAcceleratorTransferSurface(accelerator, nullptr, bgra(4, 4), {}), kIOReturnBadArgument);
  const IOSurfaceRef copy = bgra(4, 4);
  EXPECT_EQ(IOSurfaceAcceleratorTransferSurface(accelerator, source, copy, {}), kIOReturnSuccess);
  EXPECT_EQ(static_cast<uint8_t *>(IOSurfaceGetBaseAddress(copy))[5], 77);
}

} // namespace

#include "Foundation/NSError.h"
#include "Foundation/NSException.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(NSErrorTest, POSIXDomainDescribesTheCode) {
  const NSErrorPtr error = NSError::errorWithPOSIXCode(ENOENT);
  EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
  EXPECT_EQ(error->code(), ENOENT);
  EXPECT_EQ(error->localizedFailureReason(), QStringLiteral("No such file or directory"));
  EXPECT_EQ(error->localizedDescription(),
            QStringLiteral("The operation couldn't be completed. No such file or directory"));
  const NSErrorPtr own = NSError::errorWithPOSIXCode(EACCES, {{NSLocalizedDescriptionKey, QStringLiteral("Denied")}});
  EXPECT_EQ(own->localizedDescription(), QStringLiteral("Denied"));
  EXPECT_TRUE(NSError::errorWithDomain(QStringLiteral("X"), 1)->localizedFailureReason().isEmpty());
}

TEST(NSErrorTest, DescriptionShowsUserInfoAndUnderlyingError) {
  const NSErrorPtr cause = NSError::errorWithPOSIXCode(ENOENT);
  const NSErrorPtr error = NSError::errorWithDomain(
      NSCocoaErrorDomain, 4,
      {{NSFilePathErrorKey, QStringLiteral("/x")}, {NSUnderlyingErrorKey, QVariant::fromValue(cause)}});
  EXPECT_EQ(error->underlyingError(), cause);
  EXPECT_EQ(error->description(),
            QStringLiteral("Error Domain=NSCocoaErrorDomain Code=4 \"The operation couldn't be completed. "
                           "(NSCocoaErrorDomain error 4.)\" UserInfo={NSFilePath=/x, NSUnderlyingError=Error "
                           "Domain=NSPOSIXErrorDomain Code=2 \"The operation couldn't be completed. No such file or "
                           "directory\"}"));
  EXPECT_EQ(NSError::errorWithDomain(QStringLiteral("D"), 1)->description(),
            QStringLiteral("Error Domain=D Code=1 \"The operation couldn't be completed. (D error 1.)\""));
}

int checkedDivide(int a, int b) {
  NSParameterAssert(b != 0);
  NSAssert(a >= 0, "Negative dividend %d with %@", a, QStringLiteral("b"));
  return a / b;
}

TEST(NSErrorTest, AssertionsRaiseInternalInconsistency) {
  EXPECT_EQ(checkedDivide(6, 3), 2);
  const struct {
    int a, b;
    const char *reason;
  } cases[] = {
      {1, 0, "Invalid parameter not satisfying: b != 0"},
      {-4, 2, "Negative dividend -4 with b"},
  };
  for (const auto &c : cases) {
    try {
      checkedDivide(c.a, c.b);
      ADD_FAILURE() << "no exception for " << c.reason;
    } catch (const NSException &e) {
      EXPECT_EQ(e.name(), NSInternalInconsistencyException);
      EXPECT_EQ(e.reason(), QString::fromUtf8(c.reason));
    }
  }
}

} // namespace

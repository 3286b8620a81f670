#include "LumoraTest.h"

#include "Foundation/NSLocale.h"
#include "Text/QVLocalizedNumber.h"

#include <thread>

using namespace lumora::test;

class QVLocalizedNumberTest : public LumoraTest {
protected:
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    LumoraTest::TearDown();
  }
};

TEST_F(QVLocalizedNumberTest, EachThreadKeepsTheLocaleItStartedWith) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
  EXPECT_EQ(QVLocalizedStringFromInteger(12345), "12,345");
  EXPECT_EQ(QVLocalizedStringFromNumberWithoutGrouping(12345), "12345");
  EXPECT_TRUE(QVLocalizedStringFromNumber(QVariant()).isNull());

  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("de_DE"));
  EXPECT_EQ(QVLocalizedStringFromInteger(12345), "12,345"); // this thread's formatter is kept
  QString other;
  std::thread([&] { other = QVLocalizedStringFromInteger(12345); }).join();
  EXPECT_EQ(other, "12.345");
}

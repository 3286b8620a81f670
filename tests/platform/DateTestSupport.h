#pragma once
// Shared by the date, calendar and number-formatting tests: dates written in UTC and a fixture
// that puts the user's locale and zone back.

#include "LumoraTest.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"

#include <QDateTime>
#include <QTimeZone>

#include <ostream>

inline NSDate utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return NSDate::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()));
}

inline void PrintTo(const NSDate &date, std::ostream *os) { *os << date.description().toStdString(); }

class UserSettingsTest : public lumora::test::LumoraTest {
protected:
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    NSLocale::setPreferredLanguages({});
    NSTimeZone::setDefaultTimeZone(nullptr);
    LumoraTest::TearDown();
  }
};

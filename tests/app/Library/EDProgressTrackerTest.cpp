#include "LumoraTest.h"

#include "Library/EDProgressTracker.h"

#include <thread>
#include <type_traits>

using namespace lumora::test;

namespace {

// Made only by its factories (it hands out weak_from_this).
template <typename T>
concept BuiltOutsideFactory = std::is_default_constructible_v<T> || requires {
  T({});
};
static_assert(!BuiltOutsideFactory<EDProgressTracker>);

class EDProgressTrackerTest : public LumoraTest {
protected:
  EDProgressTrackerPtr tracker = EDProgressTracker::make();
  const QString course = QStringLiteral("course");
};

TEST_F(EDProgressTrackerTest, RecordedValuesReadClampedAndCompleteWorkLeavesNoKey) {
  struct Case {
    float recorded;
    float read;
    bool kept;
  } cases[] = {{0.0f, 0.0f, true}, {0.5f, 0.5f, true}, {1.5f, 1.0f, true}, {-0.2f, 0.0f, true}, {1.0f, 1.0f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.recorded);
    tracker->setDomain(course, QStringLiteral("C1"), c.recorded);
    EXPECT_FLOAT_EQ(tracker->progressForDomain(course, QStringLiteral("C1")), c.read);
    EXPECT_EQ(tracker->subjects().contains(QStringLiteral("course_C1")), c.kept);
  }
  EXPECT_FLOAT_EQ(tracker->progressForDomain(course, QStringLiteral("never")), 1.0f);
}

TEST_F(EDProgressTrackerTest, NilDomainOrSubjectRecordsNothing) {
  tracker->setDomain(course, QString(), 0.3f);
  tracker->setDomain(QString(), QStringLiteral("C1"), 0.3f);
  EXPECT_TRUE(tracker->subjects().isEmpty());
}

TEST_F(EDProgressTrackerTest, BackgroundValuesArriveThroughTheMainThread) {
  std::thread worker([&] { tracker->setDomain(course, QStringLiteral("C2"), 0.5f); });
  worker.join();
  EXPECT_FLOAT_EQ(tracker->progressForDomain(course, QStringLiteral("C2")), 1.0f);
  ASSERT_TRUE(runUntil([&] { return tracker->progressForDomain(course, QStringLiteral("C2")) == 0.5f; }));
}

TEST_F(EDProgressTrackerTest, ObserversOfAKeyAreToldOfStoresAndRemovals) {
  QStringList told;
  NSUInteger second = 0;
  tracker->addObserverForKeyPath(QStringLiteral("subjects.course_C1"), [&](const QString &keyPath) {
    told << keyPath + QStringLiteral("=") + QString::number(tracker->progressForDomain(course, QStringLiteral("C1")));
    // Removing another observer while being told is safe.
    tracker->removeObserver(second);
  });
  second = tracker->addObserverForKeyPath(QStringLiteral("subjects.course_C1"),
                                          [&](const QString &) { told << QStringLiteral("second"); });
  tracker->addObserverForKeyPath(QStringLiteral("subjects.course_C9"),
                                 [&](const QString &) { told << QStringLiteral("other"); });
  tracker->setDomain(course, QStringLiteral("C1"), 0.25f);
  tracker->setDomain(course, QStringLiteral("C1"), 1.0f);
  EXPECT_EQ(told, (QStringList{QStringLiteral("subjects.course_C1=0.25"), QStringLiteral("second"),
                               QStringLiteral("subjects.course_C1=1")}));
}

} // namespace

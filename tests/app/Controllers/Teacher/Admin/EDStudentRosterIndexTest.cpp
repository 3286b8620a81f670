// The Admin tab's roster index: counts and sorted lists that follow students changed in place,
// replaced, moved or removed, and lists that are the reader's own.

#include "LumoraTest.h"

#include "Controllers/Teacher/Admin/EDStudentRosterIndex.h"

#include <functional>
#include <vector>

using namespace lumora::test;

namespace {

LMRStudentPtr EDStudentRosterIndexTest_student(const QString &id, const QString &last, const QString &state) {
  auto s = std::make_shared<LMRStudent>();
  s->setZelvarId(id);
  s->setLastName(last);
  s->setEnrollmentState(state);
  return s;
}

QStringList EDStudentRosterIndexTest_ids(const EDStudentList &list) {
  QStringList ids;
  if (list)
    for (const auto &s : *list) ids << s->zelvarId();
  return ids;
}

class EDStudentRosterIndexTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    fresh();
  }
  // The roster of each case, looked at once.
  void fresh() {
    index = EDStudentRosterIndex();
    roster = std::make_shared<std::vector<LMRStudentPtr>>(std::vector<LMRStudentPtr>{
        EDStudentRosterIndexTest_student("E1", "evans", "ENROLLED"),
        EDStudentRosterIndexTest_student("Q1", "Brown", "QUEUED"),
        EDStudentRosterIndexTest_student("E2", "Adams", "ENROLLED"),
        EDStudentRosterIndexTest_student("B1", "Fox", "BLOCKED"),
        EDStudentRosterIndexTest_student("E3", "Evans", "ENROLLED"),
        EDStudentRosterIndexTest_student("W1", "Wu", "WITHDRAWN")});
    index.update(roster);
  }
  QList<NSUInteger> counts() const {
    return {index.count("QUEUED"), index.count("ENROLLED"), index.count("BLOCKED"), index.count("WITHDRAWN")};
  }
  EDStudentList roster;
  EDStudentRosterIndex index;
};

TEST_F(EDStudentRosterIndexTest, CountsAndSortsTheRosterAsGiven) {
  EXPECT_EQ(counts(), (QList<NSUInteger>{1, 3, 1, 1}));
  EXPECT_EQ(index.count("UNKNOWN"), 0u);
  // Equal names regardless of case keep the roster's order.
  EXPECT_EQ(EDStudentRosterIndexTest_ids(index.studentsInState("ENROLLED")), (QStringList{"E2", "E1", "E3"}));
  EXPECT_EQ(EDStudentRosterIndexTest_ids(index.studentsInState("WITHDRAWN")), (QStringList{"W1"}));
  EXPECT_FALSE(index.studentsInState("UNKNOWN")) << "none in the state: nil";
  // Each list is the reader's own: removing from it leaves the next one whole.
  auto given = index.studentsInState("ENROLLED");
  given->clear();
  EXPECT_EQ(index.studentsInState("ENROLLED")->size(), 3u);
  EXPECT_NE(index.studentsInState("ENROLLED"), index.studentsInState("ENROLLED"));
}

// Each way the tab's roster changes under the index, and what the next look must show.
TEST_F(EDStudentRosterIndexTest, FollowsStudentsChangedReplacedMovedAndRemoved) {
  struct Case {
    const char *name;
    std::function<void(std::vector<LMRStudentPtr> &)> change;
    QList<NSUInteger> counts;
    QStringList enrolled;
  };
  const std::vector<Case> cases{
      {"a state changed in place", [](auto &r) { r[1]->setEnrollmentState("ENROLLED"); }, {0, 4, 1, 1},
       {"E2", "Q1", "E1", "E3"}},
      {"a last name changed in place", [](auto &r) { r[2]->setLastName("Zed"); }, {1, 3, 1, 1}, {"E1", "E3", "E2"}},
      {"a student replaced at its place",
       [](auto &r) { r[3] = EDStudentRosterIndexTest_student("B1", "Fox", "ENROLLED"); }, {1, 4, 0, 1},
       {"E2", "E1", "E3", "B1"}},
      {"students moved", [](auto &r) { std::swap(r[0], r[4]); }, {1, 3, 1, 1}, {"E2", "E3", "E1"}},
      {"a student removed", [](auto &r) { r.erase(r.begin() + 2); }, {1, 2, 1, 1}, {"E1", "E3"}},
      {"a student added", [](auto &r) { r.push_back(EDStudentRosterIndexTest_student("E4", "ames", "ENROLLED")); },
       {1, 4, 1, 1}, {"E2", "E4", "E1", "E3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // Read once before the change, as the page list and the detail pane do.
    (void)index.studentsInState("ENROLLED");
    c.change(*roster);
    index.update(roster);
    EXPECT_EQ(counts(), c.counts);
    EXPECT_EQ(EDStudentRosterIndexTest_ids(index.studentsInState("ENROLLED")), c.enrolled);
  }
}

} // namespace

#include "Network/LMRResourceOperation.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacher.h"

#include "Foundation/NSJSONSerialization.h"

#include "LumoraTest.h"

#include <gtest/gtest.h>

namespace {

using lumora::test::LumoraTest;

class LMRAlertTest : public LumoraTest {
protected:
  LMRAlertPtr alertFrom(const QByteArray &json) const {
    return mapper.newObjectFromJSONObject<LMRAlert>(NSJSONSerialization::JSONObjectWithData(json));
  }
  const LMRObjectMapper mapper{1};
};

TEST_F(LMRAlertTest, KindsFollowTheTypeNameInAnyCaseAndAreKeptOnceKnown) {
  struct Case {
    const char *type;
    NSUInteger kind;
  };
  for (const Case c : {Case{"course_copy_offer", 0}, Case{"Contributor_Request", 1}, Case{"COURSE_TRANSFER_OFFER", 2},
                       Case{"COURSE_TRANSFER_COMPLETED", 3}, Case{"course_transfer_declined", 4},
                       Case{"COURSE_TRANSFER_IN_PROGRESS", 5}, Case{"COURSE_TRANSFER_FAILED", 6},
                       Case{"SOMETHING_NEW", 7}, Case{"", 7}}) {
    SCOPED_TRACE(c.type);
    auto alert = std::make_shared<LMRAlert>();
    alert->setType(QString::fromLatin1(c.type));
    EXPECT_EQ(alert->alertType(), c.kind);
  }
  auto alert = std::make_shared<LMRAlert>();
  alert->setType(QStringLiteral("SOMETHING_NEW"));
  EXPECT_EQ(alert->alertType(), 7u);
  alert->setType(QStringLiteral("CONTRIBUTOR_REQUEST"));
  EXPECT_EQ(alert->alertType(), 1u);
  EXPECT_TRUE(alert->isContributorRequest());
  alert->setType(QStringLiteral("COURSE_COPY_OFFER"));
  EXPECT_EQ(alert->alertType(), 1u);
  EXPECT_TRUE(alert->isCourseCopyOffer());
}

TEST_F(LMRAlertTest, UniqueKeyPrefersAcceptThenDismissThenDeclineThenTheID) {
  struct Case {
    const char *operations;
    const char *key;
  };
  const Case cases[] = {
      {R"({"accept":{"url":"https://a"},"dismiss":{"url":"https://d"}})", "https://a"},
      {R"({"accept":{"url":"  "},"dismiss":{"url":"https://d"}})", "https://d"},
      {R"({"accept":{"url":""},"dismiss":{},"decline":{"url":""}})", ""},
      {R"({"accept":{"url":""},"decline":{"url":"https://x"}})", "https://x"},
      {R"({"accept":{"url":""}})", "A-1"},
      {R"({})", "A-1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.operations);
    const auto alert = alertFrom(QByteArray(R"({"alertId":"A-1","operations":)") + c.operations + "}");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->uniqueKey(), QString::fromLatin1(c.key));
  }
}

TEST_F(LMRAlertTest, AlertsInsideTheTeacherAreEqualByKey) {
  const QByteArray element =
      R"({"alertId":"%1","type":"COURSE_COPY_OFFER","alertCreateDate":"2014-03-05T14:07:09.250 -0800",
     "data":{"course":{"id":"C1","longName":"Biology"},"offeredBy":{"firstName":"Ann","institution":{"name":"U"}}},
     "operations":{"accept":{"verb":"post","url":"https://pod1.lumora.test/alerts/accept/1"}},
     "sender":{"firstName":"Ann","prsId":7},"actions":{"x":1}})";
  const QByteArray json = "{\"alerts\":[" + QByteArray(element).replace("%1", "A-1") + "," +
                          QByteArray(element).replace("%1", "A-2") + "]}";
  const auto teacher = mapper.newObjectFromJSONObject<LMRTeacher>(NSJSONSerialization::JSONObjectWithData(json));
  ASSERT_TRUE(teacher);
  const auto alerts = teacher->alerts();
  ASSERT_EQ(alerts.size(), 2);
  ASSERT_TRUE(alerts[0]->data() && alerts[0]->data()->course());
  EXPECT_EQ(alerts[0]->data()->course()->longName(), QStringLiteral("Biology"));
  EXPECT_EQ(alerts[0]->data()->offeredBy()->institution()->name(), QStringLiteral("U"));
  EXPECT_EQ(alerts[0]->sender()->prsId().toInt(), 7);
  EXPECT_TRUE(alerts[0]->alertCreateDate());
  ASSERT_TRUE(alerts[0]->operations()->accept());
  EXPECT_EQ(alerts[0]->operations()->accept()->verb(), QStringLiteral("post"));
  EXPECT_FALSE(alerts[0]->operations()->dismiss());
  // Different IDs, the same accept URL: equal, with equal hashes.
  EXPECT_TRUE(alerts[0]->isEqualAlert(alerts[1]));
  EXPECT_EQ(alerts[0]->hash(), alerts[1]->hash());
  EXPECT_FALSE(alerts[0]->isEqualAlert(teacher));
  EXPECT_FALSE(alerts[0]->isEqualAlert(nullptr));
}

} // namespace

#include "LumoraTest.h"

#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRLoginRequest.h"
#include "Teacher/LMRObjectMapper.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {

LMRResourceOperationPtr operation(const char *verb, const char *url) {
  return std::make_shared<LMRResourceOperation>(QString::fromLatin1(verb), QString::fromLatin1(url));
}

} // namespace

class LMRBootstrapURLsTest : public LumoraTest {};

TEST_F(LMRBootstrapURLsTest, PropertiesReplaceTheirOperationsAndADocumentWithoutThemOnlyClearsConstants) {
  LMRBootstrapURLs urls;
  EXPECT_FALSE(urls.isReadyForWake());
  urls.setRequiredTerms(operation("get", "https://pod1.lumora.test/terms"));

  auto first = std::make_shared<LMRPropertiesOperations>();
  first->setWake(operation("GET", "https://teacher.lumora.test/wake"));
  first->setAuth(operation("post", "https://teacher.lumora.test/auth"));
  first->setConstants(operation("get", "https://teacher.lumora.test/constants"));
  urls.addPropertiesResponse(first);
  EXPECT_TRUE(urls.isReadyForWake());
  EXPECT_EQ(urls.wake()->url(), "https://teacher.lumora.test/wake");
  EXPECT_EQ(urls.auth()->verb(), "post");

  // Each one is replaced, also by none.
  auto second = std::make_shared<LMRPropertiesOperations>();
  second->setLogin(operation("POST", "https://teacher.lumora.test/login"));
  urls.addPropertiesResponse(second);
  EXPECT_FALSE(urls.wake());
  EXPECT_FALSE(urls.auth());
  EXPECT_FALSE(urls.constants());
  EXPECT_EQ(urls.login()->url(), "https://teacher.lumora.test/login");

  urls.setConstants(operation("get", "https://teacher.lumora.test/constants"));
  urls.addPropertiesResponse(nullptr);
  EXPECT_TRUE(urls.isReadyForWake());
  EXPECT_FALSE(urls.constants());
  ASSERT_TRUE(urls.login());
  EXPECT_EQ(urls.requiredTerms()->url(), "https://pod1.lumora.test/terms");
}

TEST_F(LMRBootstrapURLsTest, WakeWithoutOperationsBuildsThePodDefaultsAndKeepsTheTerms) {
  LMRBootstrapURLs urls;
  const auto terms = operation("get", "https://pod1.lumora.test/terms");
  urls.setRequiredTerms(terms);
  auto wake = std::make_shared<LMRWakeResponse>();
  wake->setPodId(7);
  wake->setTeacherLocation(QStringLiteral("https://pod7.lumora.test/Servalon/QXTeacher.svx/ra/teachers/12"));
  urls.addWakeResponse(wake);

  ASSERT_TRUE(urls.courses());
  EXPECT_EQ(urls.courses(), urls.createCourse());
  EXPECT_EQ(urls.courses()->verb(), "post");
  EXPECT_EQ(urls.courses()->url(), "https://pod7.lumora.test/Servalon/QXTeacher.svx/ra/courses");
  EXPECT_EQ(urls.scan()->verb(), "post");
  EXPECT_EQ(urls.scan()->url(), "https://pod7.lumora.test/Servalon/QXTeacher.svx/ra/scan");
  EXPECT_EQ(urls.teacher()->verb(), "get");
  EXPECT_EQ(urls.teacher()->url(), wake->teacherLocation());
  EXPECT_EQ(urls.requiredTerms(), terms);

  // With operations, all five are taken as they come, missing ones included.
  auto operations = std::make_shared<LMRWakeOperations>();
  operations->setCourses(operation("GET", "https://pod7.lumora.test/t/courses"));
  operations->setCreateCourse(operation("POST", "https://pod7.lumora.test/t/courses/new"));
  wake->setOperations(operations);
  urls.addWakeResponse(wake);
  EXPECT_EQ(urls.createCourse()->url(), "https://pod7.lumora.test/t/courses/new");
  EXPECT_FALSE(urls.requiredTerms());
  EXPECT_FALSE(urls.scan());
  EXPECT_FALSE(urls.teacher());
}

TEST_F(LMRBootstrapURLsTest, OperationURLIsMadeOnceFromANonBlankText) {
  LMRResourceOperation op;
  for (const char *blank : {"", "  \n\t"}) {
    op.setUrl(QString::fromLatin1(blank));
    EXPECT_TRUE(op.URL().isNil()) << '"' << blank << '"';
  }
  op.setUrl(QStringLiteral("https://teacher.lumora.test/wake"));
  EXPECT_EQ(op.URL().absoluteString(), "https://teacher.lumora.test/wake");
  op.setUrl(QStringLiteral("https://teacher.lumora.test/other"));
  EXPECT_EQ(op.URL().absoluteString(), "https://teacher.lumora.test/wake");
}

TEST_F(LMRBootstrapURLsTest, LoginBodyNeedsANameAndAPassword) {
  struct Case {
    const char *username, *password;
    bool valid;
  } cases[] = {{"teacher", "secret", true},
               {"teacher", "", false},
               {"   ", "secret", false},
               {"", "", false},
               {"teacher", " \n", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.username) + "/" + c.password);
    const NSErrorPtr error =
        LMRLoginRequest(QString::fromLatin1(c.username), QString::fromLatin1(c.password)).validate();
    if (c.valid) {
      EXPECT_FALSE(error);
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "com.zelvar.lumora");
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(), "Please login to continue");
  }
}

TEST_F(LMRBootstrapURLsTest, WakeAnswerMapsItsOperationsWithTheNewCourseKey) {
  const LMRObjectMapper mapper(1); // the session's: unknown members tolerated
  const QByteArray json = R"({"accountState":"active","agreedTermsId":"t2","zelvarId":5150,"podId":7,
    "teacherLocation":"https://pod7.lumora.test/t","extra":true,"courseList":[{"id":"c1"}],
    "operations":{"courses":{"verb":"get","url":"https://pod7.lumora.test/c"},
                  "newCourse":{"verb":"post","url":"https://pod7.lumora.test/new"},
                  "teacher":{"verb":"get","url":"https://pod7.lumora.test/t"}}})";
  const auto wake = mapper.newObjectFromJSONObject<LMRWakeResponse>(QJsonDocument::fromJson(json).toVariant());
  ASSERT_TRUE(wake);
  EXPECT_EQ(wake->accountState(), "active");
  EXPECT_EQ(wake->zelvarId().toLongLong(), 5150);
  EXPECT_TRUE(wake->requiredTermsId().isNull());
  EXPECT_EQ(wake->courseList().size(), 1);
  ASSERT_TRUE(wake->operations());
  ASSERT_TRUE(wake->operations()->createCourse());
  EXPECT_EQ(wake->operations()->createCourse()->url(), "https://pod7.lumora.test/new");
  EXPECT_FALSE(wake->operations()->scan());

  LMRBootstrapURLs urls;
  urls.addWakeResponse(wake);
  EXPECT_EQ(urls.createCourse()->verb(), "post");
  EXPECT_EQ(urls.teacher()->URL().absoluteString(), "https://pod7.lumora.test/t");
}

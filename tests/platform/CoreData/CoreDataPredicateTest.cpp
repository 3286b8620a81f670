// The predicate language: parsing, errors, and the same answers in SQL and in memory.

#include "CoreDataFixture.h"

#include "CoreData/SQLiteStore.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"

#include <algorithm>

namespace lumora::test {
namespace {

class CoreDataPredicateTest : public CoreDataTest {
protected:
  void SetUp() override {
    CoreDataTest::SetUp();
    auto context = newContext();
    struct C {
      const char *entity, *id, *title;
      int hidden, enroll;
      bool session;
      double updated;
    } courses[] = {{"EnhancedCourse", "c1", "Physics", 0, 2, true, 100},
                   {"EnhancedCourse", "c2", "Café Culture", 0, -1, false, 300},
                   {"LegacyCourse", "c3", "résumé writing", 2, 0, true, 200},
                   {"LegacyCourse", "c4", nullptr, 1, 2, true, 0}};
    std::vector<NSManagedObjectPtr> made;
    for (auto &c : courses) {
      QVariantMap v{{QStringLiteral("courseID"), QString::fromUtf8(c.id)},
                    {QStringLiteral("hidden"), c.hidden},
                    {QStringLiteral("enrollState"), c.enroll},
                    {QStringLiteral("inSession"), c.session}};
      if (c.title) v.insert(QStringLiteral("title"), QString::fromUtf8(c.title));
      if (c.updated) v.insert(QStringLiteral("lastUpdate"), QVariant::fromValue(NSDate(c.updated)));
      made.push_back(insert(context, QString::fromUtf8(c.entity), v));
    }
    made[0]->setValue(QStringLiteral("http://feed/one"), QStringLiteral("feedURL"));
    made[2]->setValue(qulonglong(18446744073709551000ULL), QStringLiteral("albumID"));
    struct M {
      int course;
      const char *title;
      int state;
      qlonglong size;
      double rating;
    } materials[] = {{0, "Alpha", 4, 10, 3.5}, {0, "beta", 4, 200, -1},       {0, nullptr, 1, 0, 2.5},
                     {1, "CAFE", 4, 50, 1.0},  {1, "Café au lait", 2, 0, -1}, {2, "Zeta*?", 4, 1000, 5.0},
                     {2, "alpha", 0, 7, 2.5},  {-1, "orphan", 4, 3, -1}};
    for (auto &m : materials) {
      QVariantMap v{{QStringLiteral("downloadState"), m.state}};
      if (m.title) v.insert(QStringLiteral("title"), QString::fromUtf8(m.title));
      if (m.size) v.insert(QStringLiteral("size"), m.size);
      if (m.rating >= 0) v.insert(QStringLiteral("rating"), m.rating);
      auto o = insert(context, QStringLiteral("Material"), v);
      if (m.course >= 0) o->setValue(made[m.course], QStringLiteral("course"));
    }
    auto ann = insert(context, QStringLiteral("Instructor"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
    auto bob = insert(context, QStringLiteral("Instructor"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
    ann->addObjectForKey(made[0], QStringLiteral("courses"));
    ann->addObjectForKey(made[2], QStringLiteral("courses"));
    bob->addObjectForKey(made[2], QStringLiteral("courses"));
    mustSave(context);
    firstCourse = made[0]->objectID();
    thirdCourse = made[2]->objectID();
  }

  NSManagedObjectIDPtr firstCourse, thirdCourse;
};

QStringList uris(const NSManagedObjectArray &objects) {
  QStringList list;
  for (auto &o : objects)
    list << o->objectID()->URIRepresentation().absoluteString();
  std::sort(list.begin(), list.end());
  return list;
}

TEST_F(CoreDataPredicateTest, EveryFormatGivesTheSameAnswerInSQLAndInMemory) {
  auto context = newContext();
  auto course = context->objectWithID(firstCourse);
  auto third = context->objectWithID(thirdCourse);
  const NSDate threshold(250);
  struct Case {
    const char *entity;
    const char *format;
    QVariantList args;
    int expected; // matches, -1: not checked
  } cases[] = {
      {"BaseCourse", "hidden != %d", {0}, 2},
      {"BaseCourse", "hidden != %d AND enrollState != %d AND inSession == YES", {2, -1}, 2},
      {"BaseCourse", "courseID == %@", {QStringLiteral("c2")}, 1},
      {"BaseCourse", "courseID = %@", {QStringLiteral("c2")}, 1},
      {"BaseCourse",
       "courseID IN %@",
       {QStringList{QStringLiteral("c1"), QStringLiteral("c4"), QStringLiteral("zz")}},
       2},
      {"BaseCourse",
       "title IN %@",
       {QStringList{QStringLiteral("x"), QStringLiteral("Café Culture"), QStringLiteral("résumé writing")}},
       2},
      {"BaseCourse", "NOT (title IN %@)", {QStringList{QStringLiteral("Physics"), QStringLiteral("")}}, 3},
      {"BaseCourse",
       "inSession == YES AND hidden == %d AND (enrollState == %d OR enrollState == %d) AND lastUpdate < %@",
       {0, 0, 2, QVariant::fromValue(threshold)},
       1},
      {"BaseCourse",
       "hidden != %d AND (lastUpdate == NULL OR (inSession == YES AND lastUpdate < %@) )",
       {2, QVariant::fromValue(threshold)},
       2},
      {"BaseCourse", "title != NULL AND lastUpdate != nil", {}, 3},
      {"BaseCourse", "title ==[cd] %@", {QStringLiteral("CAFE CULTURE")}, 1},
      {"BaseCourse", "title CONTAINS[c] %@", {QStringLiteral("SUM")}, 1},
      {"BaseCourse", "title CONTAINS[cd] %@", {QStringLiteral("resume")}, 1},
      {"BaseCourse", "title BEGINSWITH %@", {QStringLiteral("Ph")}, 1},
      {"BaseCourse", "title ENDSWITH[cd] %@", {QStringLiteral("CULTURE")}, 1},
      {"BaseCourse", "title LIKE[c] %@", {QStringLiteral("*s?cs")}, 1},
      {"BaseCourse", "title MATCHES %@", {QStringLiteral("[A-Z].*e")}, 1},
      {"BaseCourse", "title MATCHES[c] %@", {QStringLiteral("p.*S")}, 1},
      {"BaseCourse", "lastUpdate > %@", {QVariant::fromValue(NSDate(150))}, 2},
      {"BaseCourse",
       "lastUpdate BETWEEN %@",
       {QVariant(QVariantList{QVariant::fromValue(NSDate(100)), QVariant::fromValue(NSDate(200))})},
       2},
      {"BaseCourse", "NOT (hidden == 0)", {}, 2},
      {"BaseCourse", "NOT (lastUpdate < %@)", {QVariant::fromValue(threshold)}, 2},
      {"BaseCourse", "!(enrollState == 2) || hidden > 1", {}, 2},
      {"BaseCourse", "TRUEPREDICATE", {}, 4},
      {"BaseCourse", "FALSEPREDICATE", {}, 0},
      {"BaseCourse", "(1 == %d OR hidden == 0)", {1}, 4},
      {"BaseCourse", "(1 == %d OR hidden == 0)", {0}, 2},
      {"BaseCourse", "ANY materials.downloadState == 4", {}, 3},
      {"BaseCourse", "SOME materials.title BEGINSWITH[c] 'a'", {}, 2},
      {"BaseCourse", "ALL materials.downloadState == 4", {}, 1},
      {"BaseCourse", "NONE materials.downloadState == 4", {}, 1},
      {"BaseCourse", "materials.@count > 2", {}, 1},
      {"BaseCourse", "ANY instructors.name == %@", {QStringLiteral("Bob")}, 1},
      {"BaseCourse", "instructors.name == %@", {QStringLiteral("Ann")}, 2},
      {"BaseCourse",
       "self IN %@",
       {QVariant(QVariantList{QVariant::fromValue(firstCourse), QVariant::fromValue(thirdCourse)})},
       2},
      {"BaseCourse", "SELF == %@", {QVariant::fromValue(third)}, 1},
      {"BaseCourse",
       "%K == YES && %K > %@",
       {QStringLiteral("inSession"), QStringLiteral("lastUpdate"), QVariant::fromValue(NSDate(150))},
       1},
      {"BaseCourse",
       "(%K == nil || %K == %@ || %K == %@) && (%K <= %@ || %K == nil)",
       {QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Physics"), QStringLiteral("title"),
        QStringLiteral("x"), QStringLiteral("lastUpdate"), QVariant::fromValue(NSDate(150)),
        QStringLiteral("lastUpdate")},
       2},
      {"BaseCourse",
       "(%K != nil && %K != %@ && %K != %@) || %K > %@",
       {QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Physics"), QStringLiteral("title"),
        QStringLiteral("x"), QStringLiteral("hidden"), 1},
       2},
      {"EnhancedCourse", "feedURL != NULL AND hidden != %d", {2}, 1},
      {"EnhancedCourse", "feedURL == nil", {}, 1},
      {"LegacyCourse",
       "(albumID != 0 AND albumID == %llu) OR (title != NULL AND title == %@)",
       {qulonglong(18446744073709551000ULL), QStringLiteral("nothing")},
       1},
      {"Material", "course == %@ AND downloadState == %d", {QVariant::fromValue(course), 4}, 2},
      {"Material", "course == %@", {QVariant::fromValue(firstCourse)}, 3},
      {"Material", "course != %@", {QVariant::fromValue(course)}, 5},
      {"Material", "course == nil", {}, 1},
      {"Material", "course.inSession == YES AND course.hidden == %d AND course.enrollState != %d", {0, 2}, 0},
      {"Material",
       "downloadState != YES AND course.inSession == YES AND course.hidden == %d AND course.enrollState != %@",
       {2, 2},
       2},
      {"Material", "course.title ==[c] %@", {QStringLiteral("physics")}, 3},
      {"Material", "course.lastUpdate != NULL AND course.inSession == %@ AND course.enrollState != %@", {true, 0}, 3},
      {"Material", "(downloadState != %d OR size == NULL) AND course.title != NULL", {4}, 3},
      {"Material",
       "downloadState == %d AND title IN %@",
       {4, QStringList{QStringLiteral("Alpha"), QStringLiteral("CAFE")}},
       2},
      {"Material",
       "%K IN (%@) AND %K IN[n] (%@)",
       {QStringLiteral("downloadState"), QVariantList{4, 2}, QStringLiteral("title"),
        QStringList{QStringLiteral("beta"), QStringLiteral("Café au lait")}},
       2},
      {"Material", "title IN[c] {'ALPHA', 'zeta*?'}", {}, 3},
      {"Material", "title == %@ AND downloadState != %d ", {QStringLiteral("Alpha"), 0}, 1},
      {"Material", "rating == %@", {NSNull::null()}, 3},
      {"Material", "rating > 2.5", {}, 2},
      {"Material", "rating <= %f", {2.5}, 3},
      {"Material", "NOT (rating < 3)", {}, 5},
      {"Material", "size != nil", {}, 6},
      {"Material", "size == %lld", {qlonglong(1000)}, 1},
      {"Material", "size BETWEEN {5, 60}", {}, 3},
      {"Material", "title < %@", {QStringLiteral("a")}, 4},
      {"Material", "title LIKE %@", {QStringLiteral("Zeta\\*\\?")}, 1},
      {"Material", "title == %@ OR sortTitle == %@", {QStringLiteral("orphan"), QStringLiteral("alpha")}, 3},
      {"Material", "course.courseID == %@ AND title == %@", {QStringLiteral("c3"), QStringLiteral("alpha")}, 1},
      {"Material", "%K == %@", {QStringLiteral("course"), QVariant::fromValue(third)}, 2},
      {"Material",
       "%K IN %@",
       {QStringLiteral("course"), QVariantList{QVariant::fromValue(course), QVariant::fromValue(third)}},
       5},
      {"Material", "ANY course.instructors.name == 'Bob'", {}, -1},
  };
  auto &engine = coordinator->store()->engine();
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.entity) + ": " + c.format);
    auto predicate = NSPredicate::predicateWithFormatArgumentArray(QString::fromUtf8(c.format), c.args);
    auto *entity = model->entityForName(QString::fromUtf8(c.entity));
    coredata::SQLFragment fragment;
    const bool translated = engine.translate(entity, predicate.get(), {}, &fragment);
    if (std::string(c.format).find("course.instructors") == std::string::npos) {
      EXPECT_TRUE(translated);
    }
    // Values reach SQL only as parameters.
    for (auto &arg : c.args)
      if (arg.metaType().id() == QMetaType::QString && arg.toString().size() > 2) {
        EXPECT_FALSE(fragment.where.contains(arg.toString())) << fragment.where.toStdString();
      }
    auto fresh = newContext();
    NSErrorPtr error;
    const auto viaStore = fresh->executeFetchRequest(request(QString::fromUtf8(c.entity), predicate), &error);
    ASSERT_FALSE(error) << error->description().toStdString();
    auto all = fresh->executeFetchRequest(request(QString::fromUtf8(c.entity)), nullptr);
    NSManagedObjectArray inMemory;
    for (auto &o : all)
      if (predicate->evaluateWithObject(o)) inMemory.push_back(o);
    EXPECT_EQ(uris(viaStore), uris(inMemory)) << fragment.where.toStdString();
    if (c.expected >= 0) {
      EXPECT_EQ(int(viaStore.size()), c.expected) << fragment.where.toStdString();
    }
    EXPECT_EQ(fresh->countForFetchRequest(request(QString::fromUtf8(c.entity), predicate), nullptr), viaStore.size());
  }
}

TEST_F(CoreDataPredicateTest, ParsesVariablesStringsAndFormats) {
  auto tmpl = NSPredicate::predicateWithFormat(QStringLiteral("feedURL == $FEED_URL"));
  auto filled =
      tmpl->predicateWithSubstitutionVariables({{QStringLiteral("FEED_URL"), QStringLiteral("http://feed/one")}});
  auto context = newContext();
  EXPECT_EQ(context->executeFetchRequest(request(QStringLiteral("EnhancedCourse"), filled), nullptr).size(), 1u);
  EXPECT_THROW(tmpl->evaluateWithObject(QVariant(QVariantMap{})), NSException);

  auto matches = NSPredicate::predicateWithFormat(QStringLiteral("SELF MATCHES %@"), "https?://[a-z.]+/courses/.*");
  EXPECT_TRUE(matches->evaluateWithObject(QVariant(QStringLiteral("https://zelvar.example/courses/12"))));
  EXPECT_FALSE(matches->evaluateWithObject(QVariant(QStringLiteral("ftp://x/courses/1"))));
  EXPECT_FALSE(matches->evaluateWithObject(QVariant()));

  auto dict = NSPredicate::predicateWithFormat(QStringLiteral("a.b >= 2 AND name ==[c] 'ÉTÉ' AND tags CONTAINS 'x'"));
  EXPECT_TRUE(
      dict->evaluateWithObject(QVariant(QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), 2}}},
                                                    {QStringLiteral("name"), QStringLiteral("été")},
                                                    {QStringLiteral("tags"), QStringList{QStringLiteral("x")}}})));
  auto compound = NSCompoundPredicate::andPredicateWithSubpredicates(
      {NSPredicate::predicateWithFormat(QStringLiteral("x > 1")),
       NSComparisonPredicate::predicateWithLeftExpression(NSExpression::expressionForKeyPath(QStringLiteral("y")),
                                                          NSExpression::expressionForConstantValue(QStringLiteral("q")),
                                                          NSDirectPredicateModifier, NSEqualToPredicateOperatorType)});
  EXPECT_TRUE(compound->evaluateWithObject(
      QVariant(QVariantMap{{QStringLiteral("x"), 2}, {QStringLiteral("y"), QStringLiteral("q")}})));
  EXPECT_EQ(compound->predicateFormat(),
            QStringLiteral("(x > 2) AND (y == \"q\")").replace(QStringLiteral("2"), QStringLiteral("1")));
}

// An expression keeps its key path's keys split; each reads as the whole path does.
TEST_F(CoreDataPredicateTest, KeyPathExpressionsReadAsTheirPath) {
  const QVariantMap inner{{QStringLiteral("b"), 2}};
  const QVariantList members{QVariantMap{{QStringLiteral("n"), 1}}, QVariantMap{{QStringLiteral("n"), 4}}};
  const QVariant object(QVariantMap{{QStringLiteral("a"), inner}, {QStringLiteral("list"), members}});
  const struct {
    const char *path;
    QVariant expected;
  } cases[] = {{"a.b", 2},
               {"SELF.a.b", 2},
               {"a.SELF.b", 2},
               {"a.", QVariant(inner)}, // a trailing dot ends the path
               {"a..b", QVariant()},
               {"", object},
               {"list.@count", qlonglong(2)},
               {"list.@sum.n", 5.0},
               {"list.@max.n", 4},
               {"list.n", QVariantList{1, 4}},
               {"missing.b", QVariant()}};
  for (const auto &c : cases) {
    const QString path = QString::fromUtf8(c.path);
    const QVariant value = NSExpression::expressionForKeyPath(path)->expressionValueWithObject(object);
    EXPECT_EQ(value, c.expected) << c.path;
    EXPECT_EQ(value, coredata::valueForKeyPath(object, path)) << c.path;
  }
}

TEST_F(CoreDataPredicateTest, BadFormatsRaiseNamingThePosition) {
  struct Case {
    const char *format;
    int position;
  } cases[] = {{"title ==", 8}, {"title === 'a'", 8}, {"(a == 1", 7},     {"a == 'open", 10},
               {"a ~ 1", 2},    {"a == %@", 7},       {"a == 1 junk", 7}, {"a ==[x] 1", 4}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.format);
    try {
      NSPredicate::predicateWithFormat(QString::fromUtf8(c.format));
      ADD_FAILURE() << "parsed";
    } catch (const NSException &e) {
      EXPECT_EQ(e.name(), NSInvalidArgumentException);
      EXPECT_EQ(e.userInfo().value(QStringLiteral("position")).toInt(), c.position) << e.reason().toStdString();
    }
  }
}

} // namespace
} // namespace lumora::test

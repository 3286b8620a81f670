// Fetch requests: sub-entities, order, limits, unsaved changes, result kinds and counts.

#include "CoreDataFixture.h"

#include "CoreData/NSExpressionDescription.h"
#include "Foundation/NSDate.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumora::test {
namespace {

class CoreDataFetchTest : public CoreDataTest {
protected:
  void SetUp() override {
    CoreDataTest::SetUp();
    auto context = newContext();
    auto physics = insert(
        context, QStringLiteral("EnhancedCourse"),
        {{QStringLiteral("courseID"), QStringLiteral("p")}, {QStringLiteral("title"), QStringLiteral("physics")}});
    auto art =
        insert(context, QStringLiteral("LegacyCourse"),
               {{QStringLiteral("courseID"), QStringLiteral("a")}, {QStringLiteral("title"), QStringLiteral("Art")}});
    insert(context, QStringLiteral("LegacyCourse"), {{QStringLiteral("courseID"), QStringLiteral("n")}});
    const struct {
      NSManagedObjectPtr course;
      const char *title;
      int state;
      qlonglong size;
      double date;
    } rows[] = {{physics, "item 10", 4, 5, 30},
                {physics, "Item 9", 4, 7, 10},
                {art, "item 1", 0, 7, 20},
                {art, "Éclair", 4, 1, 40},
                {nullptr, "loose", 4, 9, 50}};
    for (auto &r : rows) {
      auto m = insert(context, QStringLiteral("Material"),
                      {{QStringLiteral("title"), QString::fromUtf8(r.title)},
                       {QStringLiteral("downloadState"), r.state},
                       {QStringLiteral("size"), r.size},
                       {QStringLiteral("info"), QVariant::fromValue(NSDate(r.date))}});
      if (r.course) m->setValue(r.course, QStringLiteral("course"));
    }
    mustSave(context);
  }
};

TEST_F(CoreDataFetchTest, SubentitiesOrderAndLimits) {
  auto context = newContext();
  auto sortBy = [](const char *key, bool up, const char *selector = "compare:") {
    return NSSortDescriptor::sortDescriptorWithKey(QString::fromUtf8(key), up, QString::fromUtf8(selector));
  };
  EXPECT_EQ(context->countForFetchRequest(request(QStringLiteral("BaseCourse")), nullptr), 3u);
  auto onlyBase = request(QStringLiteral("LegacyCourse"));
  EXPECT_EQ(context->countForFetchRequest(onlyBase, nullptr), 2u);
  onlyBase->setIncludesSubentities(false);
  onlyBase->setEntityName(QStringLiteral("BaseCourse"));
  EXPECT_EQ(context->countForFetchRequest(onlyBase, nullptr), 0u);

  struct Case {
    std::vector<NSSortDescriptorPtr> sort;
    QStringList titles;
  } cases[] = {
      {{sortBy("title", true)}, {"Item 9", "item 1", "item 10", "loose", "Éclair"}},
      {{sortBy("title", true, "caseInsensitiveCompare:")}, {"Éclair", "item 1", "item 10", "Item 9", "loose"}},
      {{sortBy("title", true, "localizedStandardCompare:")}, {"Éclair", "item 1", "Item 9", "item 10", "loose"}},
      {{sortBy("course.title", true), sortBy("title", false)}, {"loose", "Éclair", "item 1", "item 10", "Item 9"}},
      {{sortBy("course.title", false, "localizedCaseInsensitiveCompare:"), sortBy("size", true)},
       {"item 10", "Item 9", "Éclair", "item 1", "loose"}},
  };
  for (auto &c : cases) {
    auto r = request(QStringLiteral("Material"), nullptr, c.sort);
    EXPECT_EQ(values(context->executeFetchRequest(r, nullptr), QStringLiteral("title")), c.titles);
    // The same order from memory, with an unsaved change in the context.
    auto scratch = newContext();
    insert(scratch, QStringLiteral("Note"), {});
    EXPECT_EQ(values(scratch->executeFetchRequest(r, nullptr), QStringLiteral("title")), c.titles);
  }
  auto page = request(QStringLiteral("Material"), nullptr, {sortBy("size", true), sortBy("title", true)});
  page->setFetchLimit(2);
  page->setFetchOffset(1);
  EXPECT_EQ(values(context->executeFetchRequest(page, nullptr), QStringLiteral("title")),
            (QStringList{"item 10", "Item 9"}));
  EXPECT_EQ(context->countForFetchRequest(page, nullptr), 2u);
  page->setRelationshipKeyPathsForPrefetching({QStringLiteral("course")});
  auto prefetched = context->executeFetchRequest(page, nullptr);
  ASSERT_EQ(prefetched.size(), 2u);
  EXPECT_FALSE(prefetched[0]->objectForKey(QStringLiteral("course"))->isFault());
}

TEST_F(CoreDataFetchTest, FetchesAndCountsSeeUnsavedChanges) {
  auto context = newContext();
  auto downloaded = NSPredicate::predicateWithFormat(QStringLiteral("downloadState == %d"), 4);
  auto sorted = request(QStringLiteral("Material"), downloaded,
                        {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("size"), false)});
  auto all = context->executeFetchRequest(sorted, nullptr);
  ASSERT_EQ(all.size(), 4u);
  insert(context, QStringLiteral("Material"),
         {{QStringLiteral("title"), QStringLiteral("new")},
          {QStringLiteral("downloadState"), 4},
          {QStringLiteral("size"), 100}});
  all[0]->setValue(0, QStringLiteral("downloadState")); // "loose" leaves
  context->deleteObject(all[1]);                        // "Item 9" goes
  auto art = context->executeFetchRequest(
      request(QStringLiteral("BaseCourse"), NSPredicate::predicateWithFormat(QStringLiteral("courseID == 'a'"))),
      nullptr);
  ASSERT_EQ(art.size(), 1u);
  art[0]->setValue(QStringLiteral("Zoology"), QStringLiteral("title"));
  EXPECT_EQ(values(context->executeFetchRequest(sorted, nullptr), QStringLiteral("title")),
            (QStringList{"new", "item 10", "Éclair"}));
  EXPECT_EQ(context->countForFetchRequest(sorted, nullptr), 3u);
  // A related object's unsaved change counts too.
  auto byCourse = request(QStringLiteral("Material"),
                          NSPredicate::predicateWithFormat(QStringLiteral("course.title == %@"), "Zoology"));
  EXPECT_EQ(values(context->executeFetchRequest(byCourse, nullptr), QStringLiteral("title")).size(), 2);
  sorted->setIncludesPendingChanges(false);
  EXPECT_EQ(context->countForFetchRequest(sorted, nullptr), 4u);
}

// The same fetch asked again of an unchanged file reuses what it read; whatever changed in between,
// here, through this file's other connections or by another program, shows in the second answer.
TEST_F(CoreDataFetchTest, AFetchAskedAgainSeesEveryChangeMadeSince) {
  auto elsewhere = openCoordinator(model); // a connection of its own to the same file
  ASSERT_TRUE(elsewhere);
  auto shown = [] {
    return request(QStringLiteral("BaseCourse"), NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d"), 0),
                   {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("courseID"), true)});
  };
  auto course = [](const NSManagedObjectContextPtr &context, const char *id) {
    auto found = context->executeFetchRequest(
        request(QStringLiteral("BaseCourse"),
                NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), QString::fromUtf8(id))),
        nullptr);
    return found.empty() ? nullptr : found.front();
  };
  auto saved = [&](const NSPersistentStoreCoordinatorPtr &c, const std::function<void(NSManagedObjectContextPtr)> &f) {
    auto context = newContext(c);
    f(context);
    mustSave(context);
  };
  auto listed = [](const NSManagedObjectArray &objects) {
    QStringList list;
    for (auto &o : objects)
      list << o->valueForKey(QStringLiteral("courseID")).toString() + QLatin1Char('=') +
                  o->valueForKey(QStringLiteral("title")).toString();
    return list.join(QLatin1Char(' ')).toStdString();
  };
  // In order: each case finds what the ones before it left.
  struct Case {
    const char *what;
    std::function<void(const NSManagedObjectContextPtr &shelf, const NSManagedObjectArray &first)> change;
    std::function<NSFetchRequestPtr()> again;
    const char *rows;
  } cases[] = {
      {"nothing", nullptr, nullptr, "a=Art n= p=physics"},
      {"another connection inserts",
       [&](auto &, auto &) {
         saved(elsewhere, [&](auto c) {
           insert(c, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("b")}});
         });
       },
       nullptr, "a=Art b= n= p=physics"},
      {"another connection changes a value read but not asked about",
       [&](auto &, auto &) {
         saved(elsewhere, [&](auto c) { course(c, "p")->setValue(QStringLiteral("optics"), QStringLiteral("title")); });
       },
       nullptr, "a=Art b= n= p=optics"},
      {"another connection hides one",
       [&](auto &, auto &) { saved(elsewhere, [&](auto c) { course(c, "n")->setValue(1, QStringLiteral("hidden")); }); },
       nullptr, "a=Art b= p=optics"},
      {"another connection deletes one",
       [&](auto &, auto &) { saved(elsewhere, [&](auto c) { c->deleteObject(course(c, "a")); }); }, nullptr,
       "b= p=optics"},
      {"another program writes the file",
       [&](auto &, auto &) {
         sqlite3 *db = nullptr;
         ASSERT_EQ(sqlite3_open(storePath.toUtf8().constData(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "UPDATE ZBASECOURSE SET ZTITLE = 'raw', Z_OPT = Z_OPT + 1 WHERE ZCOURSEID = 'b'",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       },
       nullptr, "b=raw p=optics"},
      {"another context of this connection saves",
       [&](auto &, auto &) {
         saved(coordinator, [&](auto c) {
           insert(c, QStringLiteral("LegacyCourse"), {{QStringLiteral("courseID"), QStringLiteral("c")}});
         });
       },
       nullptr, "b=raw c= p=optics"},
      {"this context saves",
       [&](auto &shelf, auto &first) {
         first.back()->setValue(QStringLiteral("waves"), QStringLiteral("title"));
         mustSave(shelf);
       },
       nullptr, "b=raw c= p=waves"},
      {"an unsaved change here", [&](auto &, auto &first) { first.front()->setValue(1, QStringLiteral("hidden")); },
       nullptr, "c= p=waves"},
      {"this context resets", [&](auto &shelf, auto &) { shelf->reset(); }, nullptr, "b=raw c= p=waves"},
      {"an object turned back into a fault", [&](auto &shelf, auto &first) { shelf->refreshObject(first[1], false); },
       nullptr, "b=raw c= p=waves"},
      {"another value asked for", nullptr,
       [] {
         return request(QStringLiteral("BaseCourse"),
                        NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d"), 1));
       },
       "n="},
      {"fewer asked for", nullptr,
       [&] {
         auto r = shown();
         r->setFetchLimit(1);
         return r;
       },
       "b=raw"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto shelf = newContext();
    NSErrorPtr error;
    const auto first = shelf->executeFetchRequest(shown(), &error);
    ASSERT_FALSE(first.empty());
    if (c.change) c.change(shelf, first);
    const auto again = c.again ? c.again() : shown();
    const auto second = shelf->executeFetchRequest(again, &error);
    EXPECT_EQ(listed(second), c.rows);
    EXPECT_FALSE(error);
    if (!c.change && !c.again) {
      EXPECT_EQ(second, first);
    }
  }
}

// Unsaved changes the predicate does not read through a relationship leave the candidates to SQL:
// only matching rows are read into the context. A change it does read still counts.
// Every stored value of an object, exactly: kind, nil or not, and value (texts by their UTF-16).
std::string storedForm(const NSManagedObjectPtr &object) {
  std::string out;
  for (auto *a : object->entity()->attributes()) {
    const QVariant v = object->valueForKey(a->name());
    out += a->name().toStdString() + ":" + (v.isValid() ? v.typeName() : "nil");
    if (v.metaType() == QMetaType::fromType<QString>()) {
      const QString text = v.toString();
      out += text.isNull() ? "(null)" : "";
      for (QChar c : text)
        out += " " + std::to_string(c.unicode());
    } else if (v.metaType() == QMetaType::fromType<NSDate>()) {
      out += " " + QString::number(v.value<NSDate>().timeIntervalSinceReferenceDate(), 'g', 17).toStdString();
    } else if (v.isValid()) {
      out += " " + v.toString().toStdString();
    }
    out += "; ";
  }
  return out;
}

// What a save wrote is read back by the next fetch of its connection as another connection
// reads the file: values that do not come back as they went in (an empty text, a lone
// surrogate, a NaN or negative zero date) included.
TEST_F(CoreDataFetchTest, RowsASaveWroteReadBackAsTheFileHoldsThem) {
  const struct {
    const char *name;
    QVariant title, lastUpdate;
  } cases[] = {
      {"plain", QStringLiteral("Optics"), QVariant::fromValue(NSDate(1.5))},
      {"empty text", QStringLiteral(""), QVariant()},
      {"lone surrogate", QString(QStringLiteral("a")) + QChar(0xD800) + QStringLiteral("b"), QVariant()},
      {"reversed pair", QString(QChar(0xDC00)) + QChar(0xD800), QVariant()},
      {"pair and nul", QString::fromUtf8("\xF0\x9F\x98\x80 x\0y", 8), QVariant()},
      {"NaN date", QStringLiteral("n"), QVariant::fromValue(NSDate(std::nan("")))},
      {"negative zero date", QStringLiteral("z"), QVariant::fromValue(NSDate(-0.0))},
  };
  int n = 0;
  for (const auto &c : cases) {
    const QString id = QStringLiteral("k") + QString::number(n++);
    auto writer = newContext();
    insert(writer, QStringLiteral("EnhancedCourse"),
           {{QStringLiteral("courseID"), id}, {QStringLiteral("title"), c.title}, {QStringLiteral("lastUpdate"), c.lastUpdate}});
    mustSave(writer);
    auto fetch = [&](const NSPersistentStoreCoordinatorPtr &with) {
      auto found = newContext(with)->executeFetchRequest(
          request(QStringLiteral("EnhancedCourse"), NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), id)),
          nullptr);
      return found.size() == 1 ? storedForm(found.front()) : std::string("missing");
    };
    auto fresh = openCoordinator(model);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fetch(coordinator), fetch(fresh)) << c.name;
  }
}

// Rows a save wrote stand in for the file only while nothing else has written it.
TEST_F(CoreDataFetchTest, SavedRowsGiveWayToEveryLaterWrite) {
  auto elsewhere = openCoordinator(model);
  ASSERT_TRUE(elsewhere);
  auto title = [&](const NSPersistentStoreCoordinatorPtr &with) {
    auto found = newContext(with)->executeFetchRequest(
        request(QStringLiteral("BaseCourse"), NSPredicate::predicateWithFormat(QStringLiteral("courseID == 's'"))),
        nullptr);
    return found.empty() ? QStringLiteral("gone") : found.front()->valueForKey(QStringLiteral("title")).toString();
  };
  auto edit = [&](const NSPersistentStoreCoordinatorPtr &with, const std::function<void(const NSManagedObjectPtr &)> &f) {
    auto context = newContext(with);
    auto found = context->executeFetchRequest(
        request(QStringLiteral("BaseCourse"), NSPredicate::predicateWithFormat(QStringLiteral("courseID == 's'"))),
        nullptr);
    ASSERT_EQ(found.size(), 1u);
    f(found.front());
    mustSave(context);
  };
  auto raw = [&](const char *sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  {
    auto context = newContext();
    insert(context, QStringLiteral("EnhancedCourse"),
           {{QStringLiteral("courseID"), QStringLiteral("s")}, {QStringLiteral("title"), QStringLiteral("one")}});
    mustSave(context);
  }
  const struct {
    const char *what;
    std::function<void()> change;
    const char *title;
  } steps[] = {
      {"saved", [] {}, "one"},
      // The row's version stays: only the file's change tells.
      {"another program writes the row", [&] { raw("UPDATE ZBASECOURSE SET ZTITLE = 'raw' WHERE ZCOURSEID = 's'"); },
       "raw"},
      {"saved again here",
       [&] { edit(coordinator, [](auto &o) { o->setValue(QStringLiteral("two"), QStringLiteral("title")); }); }, "two"},
      {"another connection saves",
       [&] { edit(elsewhere, [](auto &o) { o->setValue(QStringLiteral("three"), QStringLiteral("title")); }); },
       "three"},
      {"saved here after another program's write",
       [&] {
         edit(coordinator, [](auto &o) { o->setValue(QStringLiteral("four"), QStringLiteral("title")); });
         raw("UPDATE ZBASECOURSE SET ZTITLE = 'raw again' WHERE ZCOURSEID = 's'");
         // A save of something else: the row it does not write is read from the file.
         auto context = newContext();
         insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("t")}});
         mustSave(context);
       },
       "raw again"},
      {"deleted here", [&] { edit(coordinator, [](auto &o) { o->managedObjectContext()->deleteObject(o); }); }, "gone"},
  };
  for (const auto &step : steps) {
    step.change();
    EXPECT_EQ(title(coordinator).toStdString(), step.title) << step.what;
    EXPECT_EQ(title(openCoordinator(model)).toStdString(), step.title) << step.what;
  }
}

TEST_F(CoreDataFetchTest, RelationalFetchReadsOnlyMatchingRowsUnlessAChangeReachesThePredicate) {
  auto context = newContext();
  auto courses =
      request(QStringLiteral("BaseCourse"), NSPredicate::predicateWithFormat(QStringLiteral("courseID == 'a'")));
  auto art = context->executeFetchRequest(courses, nullptr);
  ASSERT_EQ(art.size(), 1u);
  art[0]->setValue(1, QStringLiteral("hidden"));
  insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("new")}});
  auto byCourse = request(QStringLiteral("Material"),
                          NSPredicate::predicateWithFormat(QStringLiteral("course.title == %@"), "physics"),
                          {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)});
  EXPECT_EQ(values(context->executeFetchRequest(byCourse, nullptr), QStringLiteral("title")),
            (QStringList{"Item 9", "item 10"}));
  auto materialsRead = [&] {
    int n = 0;
    for (auto &o : context->registeredObjects())
      n += o->entity()->name() == QLatin1String("Material") ? 1 : 0;
    return n;
  };
  EXPECT_EQ(materialsRead(), 3); // the two found and the new one
  art[0]->setValue(QStringLiteral("physics"), QStringLiteral("title"));
  EXPECT_EQ(values(context->executeFetchRequest(byCourse, nullptr), QStringLiteral("title")),
            (QStringList{"Item 9", "item 1", "item 10", "Éclair"}));
}

// Keeping a course's materials in step with a material's course does not read the course's
// stored materials; they are read, with the unsaved moves, when the set is asked for.
TEST_F(CoreDataFetchTest, InverseUpkeepLeavesAnUnreadSetUnread) {
  auto context = newContext();
  auto physics = context->executeFetchRequest(
      request(QStringLiteral("BaseCourse"), NSPredicate::predicateWithFormat(QStringLiteral("courseID == 'p'"))),
      nullptr);
  auto nine = context->executeFetchRequest(
      request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("title == 'Item 9'"))),
      nullptr);
  ASSERT_EQ(physics.size(), 1u);
  ASSERT_EQ(nine.size(), 1u);
  auto added = insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("new")}});
  added->setValue(physics[0], QStringLiteral("course"));
  nine[0]->setValue(QVariant(), QStringLiteral("course"));
  EXPECT_EQ(context->registeredObjects().size(), 3u);
  EXPECT_TRUE(physics[0]->hasChanges());
  auto titles = [](const NSManagedObjectPtr &course) {
    QStringList list = values(course->objectsForKey(QStringLiteral("materials")), QStringLiteral("title"));
    list.sort();
    return list;
  };
  EXPECT_EQ(titles(physics[0]), (QStringList{"item 10", "new"}));
  mustSave(context);
  auto reader = newContext();
  auto again = reader->executeFetchRequest(
      request(QStringLiteral("BaseCourse"), NSPredicate::predicateWithFormat(QStringLiteral("courseID == 'p'"))),
      nullptr);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(titles(again[0]), (QStringList{"item 10", "new"}));
}

TEST_F(CoreDataFetchTest, IDsDictionariesAndExpressions) {
  auto context = newContext();
  auto ids = request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("size == 7")));
  ids->setResultType(NSManagedObjectIDResultType);
  auto found = context->executeFetchRequestForIDs(ids, nullptr);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(context->registeredObjects().empty());
  EXPECT_EQ(context->objectWithID(found[0])->valueForKey(QStringLiteral("size")).toInt(), 7);

  auto grouped = request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("course != nil")),
                         {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("course.courseID"), true)});
  grouped->setResultType(NSDictionaryResultType);
  grouped->setPropertiesToFetch(std::vector<NSFetchProperty>{
      QStringLiteral("course"),
      NSExpressionDescription::make(
          QStringLiteral("biggest"),
          NSExpression::expressionForFunction(QStringLiteral("max:"),
                                              {NSExpression::expressionForKeyPath(QStringLiteral("size"))}),
          NSInteger64AttributeType),
      NSExpressionDescription::make(
          QStringLiteral("n"),
          NSExpression::expressionForFunction(QStringLiteral("count:"),
                                              {NSExpression::expressionForKeyPath(QStringLiteral("title"))}),
          NSInteger64AttributeType),
      NSExpressionDescription::make(
          QStringLiteral("latest"),
          NSExpression::expressionForFunction(QStringLiteral("max:"),
                                              {NSExpression::expressionForKeyPath(QStringLiteral("size"))}),
          NSUndefinedAttributeType)});
  grouped->setPropertiesToGroupBy(QStringList{QStringLiteral("course")});
  auto rows = context->executeFetchRequestForDictionaries(grouped, nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value(QStringLiteral("biggest")).toLongLong(), 7);
  EXPECT_EQ(rows[0].value(QStringLiteral("n")).toLongLong(), 2);
  EXPECT_EQ(rows[1].value(QStringLiteral("biggest")).toLongLong(), 7);
  auto courseID = rows[0].value(QStringLiteral("course")).value<NSManagedObjectIDPtr>();
  ASSERT_TRUE(courseID);
  EXPECT_EQ(context->objectWithID(courseID)->valueForKey(QStringLiteral("courseID")).toString(), QStringLiteral("a"));

  auto plain = request(QStringLiteral("Material"),
                       NSPredicate::predicateWithFormat(QStringLiteral("downloadState == %d AND size != 0"), 4));
  plain->setResultType(NSDictionaryResultType);
  plain->setPropertiesToFetch(std::vector<NSFetchProperty>{
      NSExpressionDescription::make(QStringLiteral("objectID"), NSExpression::expressionForEvaluatedObject(),
                                    NSObjectIDAttributeType),
      QStringLiteral("size")});
  plain->setReturnsDistinctResults(true);
  plain->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("size"), true)});
  rows = context->executeFetchRequestForDictionaries(plain, nullptr);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].value(QStringLiteral("size")).toLongLong(), 1);
  EXPECT_TRUE(rows[0].value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>());

  auto distinct = request(QStringLiteral("Material"));
  distinct->setResultType(NSDictionaryResultType);
  distinct->setPropertiesToFetch(QStringList{QStringLiteral("downloadState")});
  distinct->setReturnsDistinctResults(true);
  EXPECT_EQ(context->executeFetchRequestForDictionaries(distinct, nullptr).size(), 2u);

  // A date shifted to the 1970 epoch, as a 64-bit number.
  auto shifted =
      request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("title == 'loose'")));
  shifted->setResultType(NSDictionaryResultType);
  shifted->setPropertiesToFetch(std::vector<NSFetchProperty>{NSExpressionDescription::make(
      QStringLiteral("when"),
      NSExpression::expressionForFunction(QStringLiteral("add:to:"),
                                          {NSExpression::expressionForKeyPath(QStringLiteral("size")),
                                           NSExpression::expressionForConstantValue(978307200.0)}),
      NSInteger64AttributeType)});
  rows = context->executeFetchRequestForDictionaries(shifted, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value(QStringLiteral("when")).toLongLong(), 978307209);
}

// Rows read as values hold what the dictionaries hold, by the place of each property, a nil value
// left invalid; with no sort they come in any order, a joined predicate's included.
TEST_F(CoreDataFetchTest, ValuesAreTheDictionariesByPlace) {
  auto context = newContext();
  const QStringList names{QStringLiteral("title"), QStringLiteral("objectID"), QStringLiteral("course"),
                          QStringLiteral("size")};
  const std::vector<NSFetchProperty> properties{
      names[0],
      NSExpressionDescription::make(names[1], NSExpression::expressionForEvaluatedObject(), NSObjectIDAttributeType),
      names[2], names[3]};
  auto key = [](const QVariant &id) -> std::pair<QString, std::int64_t> {
    const auto objectID = id.value<NSManagedObjectIDPtr>();
    if (!objectID) return {};
    return {objectID->entity()->name(), objectID->primaryKey()};
  };
  for (const char *format : {"size > 0", "course.courseID == 'p'", "course.title != 'physics'"}) {
    SCOPED_TRACE(format);
    auto byPlace = request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QString::fromLatin1(format)));
    byPlace->setResultType(NSDictionaryResultType);
    byPlace->setPropertiesToFetch(properties);
    auto maps = context->executeFetchRequestForDictionaries(byPlace, nullptr);
    auto rows = context->executeFetchRequestForValues(byPlace, nullptr);
    ASSERT_EQ(rows.size(), maps.size());
    ASSERT_FALSE(rows.empty());
    std::sort(maps.begin(), maps.end(),
              [&](const QVariantMap &a, const QVariantMap &b) { return key(a.value(names[1])) < key(b.value(names[1])); });
    std::sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) { return key(a[1]) < key(b[1]); });
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), properties.size());
      for (qsizetype i = 0; i < names.size(); ++i) {
        const QVariant &value = rows[r][std::size_t(i)];
        if (!maps[r].contains(names[i]))
          EXPECT_FALSE(value.isValid()) << names[i].toStdString();
        else if (i == 1 || i == 2)
          EXPECT_EQ(key(value), key(maps[r].value(names[i])));
        else
          EXPECT_EQ(value, maps[r].value(names[i])) << names[i].toStdString();
      }
    }
  }
  // The material without a course has no course value.
  auto loose = request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("title == 'loose'")));
  loose->setResultType(NSDictionaryResultType);
  loose->setPropertiesToFetch(properties);
  const auto rows = context->executeFetchRequestForValues(loose, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("loose"));
  EXPECT_TRUE(rows[0][1].value<NSManagedObjectIDPtr>());
  EXPECT_FALSE(rows[0][2].isValid());
  EXPECT_EQ(rows[0][3].toLongLong(), 9);
}

// Texts at each width of their UTF-8 form, and with surrogates, are stored as Qt encodes them and
// found again by a bound text, alone or in a list, as the same predicate finds them in memory: a
// lone surrogate is one text with the '?' it is written as.
TEST_F(CoreDataFetchTest, BoundTextsKeepTheirUTF8Form) {
  const QString texts[] = {QStringLiteral(""),
                           QStringLiteral("plain"),
                           QString(QChar(0x7F)) + QChar(0x80),
                           QString(QChar(0x7FF)) + QChar(0x800),
                           QString(QChar(0xD7FF)) + QChar(0xE000) + QChar(0xFFFF),
                           QStringLiteral("x") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("y"),
                           QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"),
                           QStringLiteral("x?y"),
                           QStringLiteral("x") + QChar(0xDC00)};
  auto context = newContext();
  std::vector<NSManagedObjectPtr> objects;
  for (const QString &t : texts)
    objects.push_back(
        insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), t}, {QStringLiteral("size"), 77}}));
  mustSave(context);
  auto reader = newContext();
  for (const QString &t : texts) {
    SCOPED_TRACE(t.toUtf8().toHex().toStdString());
    QStringList stored;
    for (const QString &u : texts)
      if (u.toUtf8() == t.toUtf8()) stored << QString::fromUtf8(u.toUtf8());
    stored.sort();
    for (const char *format : {"size == 77 AND title == %@", "size == 77 AND title IN %@"}) {
      const QVariant value = QString::fromLatin1(format).endsWith(QLatin1String("IN %@"))
                                 ? QVariant(QStringList{QStringLiteral("none"), t})
                                 : QVariant(t);
      auto predicate = NSPredicate::predicateWithFormatArgumentArray(QString::fromLatin1(format), {value});
      QStringList found =
          values(reader->executeFetchRequest(request(QStringLiteral("Material"), predicate), nullptr),
                 QStringLiteral("title"));
      found.sort();
      EXPECT_EQ(found, stored) << format;
      qsizetype inMemory = 0;
      for (auto &o : objects)
        inMemory += predicate->evaluateWithObject(o) ? 1 : 0;
      EXPECT_EQ(inMemory, stored.size()) << format;
    }
  }
}

// A fetch of the same shape reuses its translation with its own values; every shape that reads
// differently (nil, list lengths and nil members, options, negation, operators, sides, paths,
// order) answers as a store that never translated anything before.
TEST_F(CoreDataFetchTest, FetchesOfOneShapeShareTheirSQLAndNoOtherDoes) {
  NSManagedObjectPtr physics, art;
  {
    auto context = newContext();
    auto note = insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("hello")}});
    for (auto &m : context->executeFetchRequest(request(QStringLiteral("Material")), nullptr))
      if (m->valueForKey(QStringLiteral("title")).toString() == QLatin1String("item 1"))
        note->setValue(m, QStringLiteral("material"));
    mustSave(context);
  }
  auto courses = [&](const NSManagedObjectContextPtr &context, const char *id) {
    return context
        ->executeFetchRequest(
            request(QStringLiteral("BaseCourse"),
                    NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), QString::fromUtf8(id))),
            nullptr)
        .front();
  };
  const QVariant nil;
  const auto asc = NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true);
  const auto desc = NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), false);
  struct Case {
    const char *format;
    std::function<QVariantList(const NSManagedObjectContextPtr &)> arguments;
    std::vector<NSSortDescriptorPtr> sort;
  };
  auto fixed = [](QVariantList list) { return [list](const NSManagedObjectContextPtr &) { return list; }; };
  auto list = [](QVariantList members) { return QVariant(members); };
  const Case cases[] = {
      {"title == %@", fixed({QStringLiteral("item 1")}), {}},
      {"title == %@", fixed({nil}), {}},
      {"title == %@", fixed({QVariant::fromValue(NSNull::null())}), {}},
      {"title != %@", fixed({nil}), {}},
      {"title != %@", fixed({QStringLiteral("loose")}), {}},
      {"%@ == title", fixed({QStringLiteral("Item 9")}), {}},
      {"title ==[c] %@", fixed({QStringLiteral("ITEM 1")}), {}},
      {"title ==[cd] %@", fixed({QStringLiteral("eclair")}), {}},
      {"NOT (title == %@)", fixed({QStringLiteral("item 1")}), {}},
      {"NOT (title == %@)", fixed({nil}), {}},
      {"NOT (size == %@)", fixed({QVariant::fromValue(NSDate(5))}), {}},
      {"size == %@", fixed({QVariant::fromValue(NSDate(5))}), {}},
      {"size == %@", fixed({7}), {}},
      {"size == %@", fixed({7.0}), {}},
      {"size < %@", fixed({7}), {}},
      {"size <= %@", fixed({7}), {}},
      {"size BETWEEN %@", fixed({list({1, 7})}), {}},
      {"size IN %@", fixed({list({7})}), {}},
      {"size IN %@", fixed({list({7, 9})}), {}},
      {"size IN %@", fixed({list({7, nil})}), {}},
      {"size IN %@", fixed({list({nil, 9})}), {}},
      {"size IN %@", fixed({list({})}), {}},
      {"title IN %@", fixed({QStringList{QStringLiteral("loose"), QStringLiteral("item 1")}}), {}},
      {"title IN[c] %@", fixed({list({QStringLiteral("LOOSE"), nil})}), {}},
      {"NOT (title IN %@)", fixed({QStringList{QStringLiteral("loose")}}), {}},
      {"size == %@ AND downloadState == %@", fixed({7, 4}), {}},
      {"size == %@ OR downloadState == %@", fixed({7, 4}), {}},
      {"size == %@ AND downloadState == %@", fixed({7, 0}), {}},
      {"course == %@", [&](auto &c) { return QVariantList{QVariant::fromValue(courses(c, "p"))}; }, {}},
      {"course == %@", [&](auto &c) { return QVariantList{QVariant::fromValue(courses(c, "a"))}; }, {}},
      {"course == %@", [&](auto &c) { return QVariantList{QVariant::fromValue(courses(c, "a")->objectID())}; }, {}},
      {"course == %@", fixed({nil}), {}},
      {"course IN %@",
       [&](auto &c) {
         return QVariantList{list({QVariant::fromValue(courses(c, "a")), QVariant::fromValue(courses(c, "p"))})};
       },
       {}},
      {"course.title == %@", fixed({QStringLiteral("Art")}), {}},
      {"course.courseID == %@ AND NOT (title IN %@)",
       fixed({QStringLiteral("a"), QStringList{QStringLiteral("item 1")}}),
       {}},
      {"ANY notes.text == %@", fixed({QStringLiteral("hello")}), {}},
      {"TRUEPREDICATE", fixed({}), {asc}},
      {"TRUEPREDICATE", fixed({}), {desc}},
      {"FALSEPREDICATE", fixed({}), {}},
      {"size == %@", fixed({7}), {asc}},
      {"size == %@", fixed({7}), {desc}},
  };
  auto fetched = [&](const NSPersistentStoreCoordinatorPtr &c, const Case &k) {
    auto context = newContext(c);
    auto predicate = NSPredicate::predicateWithFormatArgumentArray(QString::fromLatin1(k.format), k.arguments(context));
    NSErrorPtr error;
    const auto rows = context->executeFetchRequest(request(QStringLiteral("Material"), predicate, k.sort), &error);
    EXPECT_FALSE(error) << k.format;
    return values(rows, QStringLiteral("title"));
  };
  // The same store answers every case twice, in two orders, after all the others' shapes.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case &k = cases[pass == 0 ? i : std::size(cases) - 1 - i];
      auto fresh = openCoordinator(model);
      ASSERT_TRUE(fresh);
      const QStringList expected = fetched(fresh, k);
      EXPECT_EQ(fetched(coordinator, k), expected)
          << "pass " << pass << ", case " << (pass == 0 ? i : std::size(cases) - 1 - i) << ": " << k.format;
    }
}

// Values of one type order as values of any two types do: nil first, a null text as an empty one.
TEST(CoreDataTextOrderTest, ValuesOfOneTypeOrderAsMixedOnes) {
  const struct {
    QVariant a, b;
    int order;
  } cases[] = {
      {QString(), QStringLiteral(""), 0},
      {QString(), QStringLiteral("a"), -1},
      {QStringLiteral(""), QStringLiteral("a"), -1},
      {QStringLiteral("b"), QStringLiteral("ab"), 1},
      {qlonglong(-5), qlonglong(3), -1},
      {qlonglong(1) << 40, qlonglong(1) << 40, 0},
      {7, -7, 1},
      {short(2), short(3), -1},
      {qlonglong(3), 3.5, -1},
      {3, qlonglong(3), 0},
      {QVariant(), QString(), -1},
      {QVariant(), 0, -1},
  };
  const NSSortDescriptor sort(QStringLiteral("title"), true, QStringLiteral("compare:"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.a.toString().toStdString() + " vs " + c.b.toString().toStdString());
    EXPECT_EQ(int(sort.compareValues(c.a, c.b)), c.order);
    EXPECT_EQ(int(sort.compareValues(c.b, c.a)), -c.order);
  }
}

// Sorting in memory orders texts as the store does, by their UTF-8 bytes, surrogates included.
TEST(CoreDataTextOrderTest, InMemoryOrderIsTheStoresByteOrder) {
  const QString texts[] = {QString(),
                           QStringLiteral("a"),
                           QStringLiteral("ab"),
                           QStringLiteral("b"),
                           QString(QChar(0xE000)),
                           QString(QChar(0xFFFD)),
                           QString::fromUcs4(U"\U0001F600"),
                           QStringLiteral("a") + QString::fromUcs4(U"\U0001F600"),
                           QStringLiteral("a") + QChar(0xE000),
                           QString(QChar(0xD800)),
                           QStringLiteral("a") + QChar(0xD83D),
                           QStringLiteral("a") + QChar(0xFFFD)};
  const auto byBytes = [](const QString &x, const QString &y) {
    const QByteArray u = x.toUtf8(), v = y.toUtf8();
    return u < v ? -1 : (v < u ? 1 : 0);
  };
  const NSSortDescriptor sort(QStringLiteral("title"), true, QStringLiteral("compare:"));
  for (const QString &x : texts)
    for (const QString &y : texts) {
      SCOPED_TRACE((x.toUcs4().size() ? QString::number(x.toUcs4().back(), 16) : QStringLiteral("-")).toStdString() +
                   " vs " + (y.size() ? QString::number(y.toUcs4().back(), 16) : QStringLiteral("-")).toStdString());
      EXPECT_EQ(int(sort.compareValues(x, y)), byBytes(x, y));
    }
}

} // namespace
} // namespace lumora::test

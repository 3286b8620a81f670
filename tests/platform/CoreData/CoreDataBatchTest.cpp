// Batched fetches: faults filled a batch at a time, rows changed or gone before a fault fires,
// saves while faults are held, the fetched-results controller's sections and thread confinement.

#include "CoreDataFixture.h"

#include "CoreData/NSFetchedResultsController.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"

#include <thread>

namespace lumora::test {
namespace {

// Checks which objects of a batched fetch are still faults, when they fill and what they then
// hold. The fixture saves the rows through one context and the tests read them through others, so
// values come from the store and not from the objects that wrote them. Requests are built by
// batched, and faultsOf turns a result into the positions still unfilled, to be compared with
// range. Reading a value fills a whole batch, so the order of the checks matters. With these
// numbers the batches are positions 0 to 9, 10 to 19 and a short 20 to 24.
constexpr int kMaterials = 25, kBatch = 10;

class CoreDataBatchTest : public CoreDataTest {
protected:
  void SetUp() override {
    CoreDataTest::SetUp();
    auto context = newContext();
    auto biology = insert(context, QStringLiteral("EnhancedCourse"),
                          {{QStringLiteral("courseID"), QStringLiteral("b")}, {QStringLiteral("title"), QStringLiteral("Biology")}});
    auto art = insert(context, QStringLiteral("LegacyCourse"),
                      {{QStringLiteral("courseID"), QStringLiteral("a")}, {QStringLiteral("title"), QStringLiteral("Art")}});
    // Each value follows from i, so a test can tell a row's contents from its number: m13 has size
    // 113, state 13 % 3 = 1 and, being odd, the course art. States 0, 1 and 2 get 9, 8 and 8 rows,
    // and materials 4, 9, 14, 19 and 24 stay without a course.
    for (int i = 0; i < kMaterials; ++i) {
      // The number is padded to two digits so that text order is number order; unpadded, "m10"
      // would sort before "m2" and positions would no longer match i.
      auto m = insert(context, QStringLiteral("Material"),
                      {{QStringLiteral("title"), QStringLiteral("m%1").arg(i, 2, 10, QChar('0'))},
                       {QStringLiteral("downloadState"), i % 3},
                       {QStringLiteral("size"), qlonglong(100 + i)}});
      // Every fifth has no course.
      if (i % 5 != 4) m->setValue(i % 2 ? art : biology, QStringLiteral("course"));
    }
    mustSave(context);
  }

  // Passes no predicate, so the result holds every material in the store and position equals
  // number when sorted by title. A test passes a smaller size to move the batch borders.
  static NSFetchRequestPtr batched(std::vector<NSSortDescriptorPtr> sort, NSUInteger size = kBatch) {
    auto r = request(QStringLiteral("Material"), nullptr, std::move(sort));
    r->setFetchBatchSize(size);
    return r;
  }
  static std::vector<NSSortDescriptorPtr> byTitle() {
    return {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)};
  }
  // Relies on isFault being a question that fills nothing; the tests call this repeatedly on one
  // result and expect the same faults until a value is read.
  static std::vector<int> faultsOf(const NSManagedObjectArray &objects) {
    std::vector<int> faults;
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->isFault()) faults.push_back(int(i));
    return faults;
  }
  // Half open: range(20, 25) gives 20 to 24, and equal bounds give an empty list.
  static std::vector<int> range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i < to; ++i)
      r.push_back(i);
    return r;
  }
};

TEST_F(CoreDataBatchTest, FaultsFillTheirOwnBatchOnFirstRead) {
  auto context = newContext();
  NSErrorPtr error;
  const auto objects = context->executeFetchRequest(batched(byTitle()), &error);
  ASSERT_FALSE(error);
  ASSERT_EQ(objects.size(), std::size_t(kMaterials));
  EXPECT_EQ(faultsOf(objects), range(0, kMaterials));
  // Reading the thirteenth fills the second batch only; its order is the fetch's.
  EXPECT_EQ(objects[12]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("m12"));
  // Position 12 lies in the second batch, so 10 to 19 are filled and what stays is 0 to 9 and 20
  // to 24.
  auto expected = range(0, 10);
  for (int i : range(20, kMaterials))
    expected.push_back(i);
  EXPECT_EQ(faultsOf(objects), expected);
  // The last batch is short.
  EXPECT_EQ(objects[24]->valueForKey(QStringLiteral("size")).toLongLong(), 124);
  EXPECT_EQ(faultsOf(objects), range(0, 10));
  // A to-one read through a fault, and a touch fills it as a read does.
  EXPECT_EQ(objects[1]->objectForKey(QStringLiteral("course"))->valueForKey(QStringLiteral("courseID")),
            QVariant(QStringLiteral("a")));
  EXPECT_EQ(faultsOf(objects), std::vector<int>{});
  // The same context has every row filled by now, so a new batched fetch finds whole objects and
  // does not turn them back into faults, whatever its batch size.
  const auto again = context->executeFetchRequest(batched(byTitle(), 4), &error);
  EXPECT_EQ(faultsOf(again), std::vector<int>{});
  EXPECT_EQ(values(again, QStringLiteral("title")), values(objects, QStringLiteral("title")));

  // A second context is needed here, because the first has no faults left to fill.
  auto other = newContext();
  const auto touched = other->executeFetchRequest(batched(byTitle(), 4), &error);
  // With batches of 4, position 5 belongs to the second batch, so 4 to 7 are filled and the
  // expected list skips just those four.
  touched[5]->willAccessValueForKey(QString());
  EXPECT_EQ(faultsOf(touched), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                 22, 23, 24}));
}

// Callers keep objects of a context made for one fetch: they read as whole ones would.
TEST_F(CoreDataBatchTest, ObjectsHeldPastTheirContextKeepTheirValues) {
  // The context is a temporary that nothing here holds on to after this statement. The checks
  // below show that the objects are filled by then, since no fault could be read later without a
  // context.
  NSManagedObjectArray objects = newContext()->executeFetchRequest(batched(byTitle()), nullptr);
  ASSERT_EQ(objects.size(), std::size_t(kMaterials));
  EXPECT_EQ(faultsOf(objects), std::vector<int>{});
  EXPECT_FALSE(objects[0]->managedObjectContext());
  EXPECT_EQ(values(objects, QStringLiteral("title")).last(), QStringLiteral("m24"));
  EXPECT_EQ(objects[13]->valueForKey(QStringLiteral("size")).toLongLong(), 113);
}

TEST_F(CoreDataBatchTest, RowsChangedOrDeletedAfterTheFetchReadAsTheyAreWhenTheFaultFires) {
  auto reader = newContext();
  NSErrorPtr error;
  // Nothing is read from this result until the other context has saved, so every object is still a
  // fault when its row changes.
  const auto objects = reader->executeFetchRequest(batched(byTitle()), &error);
  ASSERT_EQ(objects.size(), std::size_t(kMaterials));
  // Another context changes one row of the first batch and deletes two others, one of them the
  // first to be read; the reader merges nothing.
  {
    auto writer = newContext();
    const auto theirs = writer->executeFetchRequest(request(QStringLiteral("Material"), nullptr, byTitle()), &error);
    theirs[3]->setValue(QStringLiteral("changed"), QStringLiteral("title"));
    writer->deleteObject(theirs[4]);
    writer->deleteObject(theirs[5]);
    mustSave(writer);
  }
  // This first read fills the batch from the store as it is now: the title is the writer's new
  // one, although the fetch ran before the change.
  EXPECT_EQ(objects[3]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("changed"));
  EXPECT_EQ(objects[6]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("m06"));
  // The deleted ones read as nil, and no longer exist.
  for (int gone : {4, 5}) {
    SCOPED_TRACE(gone);
    // The row was missing when its batch was filled. The object stays in the array at its place,
    // and reading it gives an invalid value instead of failing.
    EXPECT_EQ(objects[std::size_t(gone)]->valueForKey(QStringLiteral("title")), QVariant());
    EXPECT_FALSE(reader->existingObjectWithID(objects[std::size_t(gone)]->objectID(), nullptr));
  }
  // A deleted first read still fills the rest of its batch (m04 and m05 are gone already).
  auto late = newContext();
  // Now 23 rows are left. "changed" sorts first, then m00, m01, m02 and m06, so from position 4 on
  // the number is the position plus 2: position 10 is m12 and position 19 is m21.
  const auto more = late->executeFetchRequest(batched(byTitle()), &error);
  {
    auto writer = newContext();
    // Position 10 opens the second batch, so the object whose read starts the fill below is the
    // one whose row is gone.
    writer->deleteObject(writer->existingObjectWithID(more[10]->objectID(), nullptr));
    mustSave(writer);
  }
  EXPECT_EQ(more[10]->valueForKey(QStringLiteral("title")), QVariant());
  // Checked before position 11 is read itself, so it can only have been filled by the read of its
  // deleted neighbour.
  EXPECT_FALSE(more[11]->isFault());
  EXPECT_EQ(more[19]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("m21"));

  // An object read whole before a batched fetch is read again when another save changed its row.
  {
    auto writer = newContext();
    // The reader filled m07 with its batch earlier, so it holds the old title in memory while the
    // store gets a new one.
    writer->existingObjectWithID(objects[7]->objectID(), nullptr)->setValue(QStringLiteral("again"),
                                                                            QStringLiteral("title"));
    mustSave(writer);
  }
  // Sorting by size keeps the place of m07 independent of its new title. With m04, m05 and m12
  // deleted, the sizes begin 100, 101, 102, 103, 106, 107, which puts it at position 5 of 22.
  const auto refetched =
      reader->executeFetchRequest(batched({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("size"), true)}), &error);
  ASSERT_EQ(refetched.size(), std::size_t(kMaterials - 3));
  EXPECT_EQ(refetched[5]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("again"));
}

TEST_F(CoreDataBatchTest, ASaveWhileFaultsAreHeldLeavesThemToFillFromTheStore) {
  auto context = newContext();
  NSErrorPtr error;
  const auto objects = context->executeFetchRequest(batched(byTitle()), &error);
  ASSERT_EQ(objects.size(), std::size_t(kMaterials));
  // Position 0 is in the first batch and the object deleted below is in the second, so the third
  // batch is still unread when the save comes.
  objects[0]->setValue(QStringLiteral("a first"), QStringLiteral("title"));
  insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("new")}});
  // Deleting a fault reads it first (its rules need its relationships).
  context->deleteObject(objects[15]);
  mustSave(context);
  // Once the delete is saved the object belongs to no context, though the array still holds it.
  EXPECT_FALSE(objects[15]->managedObjectContext());
  // Neither the save nor the changes before it filled the last batch, and its faults can still be
  // read afterwards.
  EXPECT_TRUE(objects[22]->isFault());
  EXPECT_EQ(objects[22]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("m22"));
  EXPECT_EQ(objects[12]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("m12"));
  EXPECT_EQ(objects[0]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("a first"));
  // With an unsaved change the fetch is answered in memory, whole.
  objects[1]->setValue(QStringLiteral("zz"), QStringLiteral("title"));
  const auto pending = context->executeFetchRequest(batched(byTitle()), &error);
  // One material was added and one deleted, so the count is 25 again. In title order "a first"
  // comes before the m titles, and "new" and then "zz" after them.
  ASSERT_EQ(pending.size(), std::size_t(kMaterials));
  EXPECT_EQ(pending.back()->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("zz"));
  EXPECT_EQ(pending.front()->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("a first"));
}

// Sections and order from a batched fetch, whose sort values and section names are read with the
// rows, are those of a whole fetch; placing the objects fills none.
TEST_F(CoreDataBatchTest, FetchedResultsSectionsMatchAWholeFetchAndLeaveFaults) {
  // The section key has to group rows the way the first sort key orders them. In the last case the
  // sort reads course.title and the section course.courseID, which agree because Art is a and
  // Biology is b; the five materials without a course form a group of their own.
  const struct {
    const char *name;
    std::vector<NSSortDescriptorPtr> sort;
    QString section;
  } cases[] = {
      {"one section", byTitle(), {}},
      {"by attribute",
       {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("downloadState"), false),
        NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)},
       QStringLiteral("downloadState")},
      {"through a to-one, some without",
       {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("course.title"), true),
        NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("size"), false)},
       QStringLiteral("course.courseID")},
  };
  // Writes each section as its name and its titles in order, so one comparison covers names,
  // members and order. It reads titles and so fills faults.
  auto layout = [](const NSFetchedResultsController &c) {
    QStringList out;
    for (auto &s : c.sections())
      out << s->name() + QLatin1Char(':') + values(s->objects(), QStringLiteral("title")).join(QLatin1Char(','));
    return out;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each controller gets its own context; in a shared one, the whole fetch would leave filled
    // objects for the batched one to find.
    auto whole = std::make_shared<NSFetchedResultsController>(
        request(QStringLiteral("Material"), nullptr, c.sort), newContext(), c.section);
    // Held by name for the whole iteration: a context that goes away leaves no faults behind, and
    // the check below needs them.
    auto context = newContext();
    auto inBatches = std::make_shared<NSFetchedResultsController>(batched(c.sort), context, c.section);
    ASSERT_TRUE(whole->performFetch(nullptr));
    ASSERT_TRUE(inBatches->performFetch(nullptr));
    // Has to come before layout, which reads every title.
    EXPECT_EQ(faultsOf(inBatches->fetchedObjects()), range(0, kMaterials));
    EXPECT_EQ(inBatches->sections().size(), whole->sections().size());
    EXPECT_EQ(layout(*inBatches), layout(*whole));
  }
}

// Records each change as one line of title, change type as a number, and old and new path, with
// "-" for a path that is absent. Reading the title would fill the object if it were a fault.
class CoreDataBatchDelegate : public NSFetchedResultsControllerDelegate {
public:
  void didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &from, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &to) override {
    changes << QStringLiteral("%1 %2 %3>%4")
                   .arg(object->valueForKey(QStringLiteral("title")).toString())
                   .arg(int(type))
                   .arg(from ? from->description() : QStringLiteral("-"), to ? to->description() : QStringLiteral("-"));
  }
  QStringList changes;
};

// Sorted by state and then title, positions 0 to 8 have state 0, 9 to 16 state 1 and 17 to 24
// state 2. With batches of 4, m03 at position 1 and m01 at position 9 are in different batches,
// which lets the last check tell that merging one leaves the other unfilled.
TEST_F(CoreDataBatchTest, AMergedChangeMovesABatchedObjectBetweenSections) {
  auto main = newContext();
  const auto sort = std::vector{NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("downloadState"), true),
                                NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)};
  auto controller = std::make_shared<NSFetchedResultsController>(batched(sort, 4), main, QStringLiteral("downloadState"));
  auto delegate = std::make_shared<CoreDataBatchDelegate>();
  controller->setDelegate(delegate);
  ASSERT_TRUE(controller->performFetch(nullptr));
  ASSERT_EQ(controller->sections().size(), 3u);
  const auto id = controller->sections()[0]->objects()[1]->objectID(); // m03, state 0
  QVariantMap saved;
  {
    auto writer = newContext();
    int token = 0;
    // Listens to this writer's save alone and copies its user info out, because the merge below
    // runs after the writer is gone. The address of token serves as the observer's identity, so
    // the observer is removed before token leaves scope.
    NSNotificationCenter::defaultCenter()->addObserver(
        &token, [&](const NSNotification &n) { saved = n.userInfo(); }, NSManagedObjectContextDidSaveNotification,
        NSNotificationObject(writer).unowned());
    writer->existingObjectWithID(id, nullptr)->setValue(2, QStringLiteral("downloadState"));
    mustSave(writer);
    NSNotificationCenter::defaultCenter()->removeObserver(&token);
  }
  main->mergeChangesFromSaveUserInfo(saved);
  // Lets queued work run before the controller and the delegate are checked.
  processEvents();
  ASSERT_EQ(controller->sections().size(), 3u);
  // State 0 goes from 9 rows to 8 and state 2 from 8 to 9. There m03 sorts after m02 and before
  // m05, so it lands at index 1.
  EXPECT_EQ(controller->sections()[0]->numberOfObjects(), 8u);
  EXPECT_EQ(controller->sections()[2]->numberOfObjects(), 9u);
  EXPECT_EQ(controller->sections()[2]->objects()[1]->valueForKey(QStringLiteral("title")).toString(),
            QStringLiteral("m03"));
  ASSERT_EQ(delegate->changes.size(), 1);
  // Type 3 is a move, so one change is reported and not a delete followed by an insert. The paths
  // are left unchecked.
  EXPECT_TRUE(delegate->changes[0].startsWith(QStringLiteral("m03 3 "))) << delegate->changes[0].toStdString();
  // Objects the merge did not touch are faults still.
  EXPECT_TRUE(controller->sections()[1]->objects()[0]->isFault());
}

TEST_F(CoreDataBatchTest, AFaultReadOffItsContextsThreadRaisesAndStaysAFault) {
  auto context = newContext();
  const auto objects = context->executeFetchRequest(batched(byTitle()), nullptr);
  ASSERT_EQ(objects.size(), std::size_t(kMaterials));
  // Both ways of firing a fault are tried on the same object, and each has to fail without filling
  // it, or the second call would no longer meet a fault.
  const std::pair<const char *, std::function<void()>> calls[] = {
      {"read", [&] { objects[3]->valueForKey(QStringLiteral("title")); }},
      {"touch", [&] { objects[3]->willAccessValueForKey(QString()); }},
  };
  for (auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(exceptionNameOnAnotherThread(call), NSInternalInconsistencyException);
    // The whole list is compared, since a read that failed halfway could have filled others of the
    // batch.
    EXPECT_EQ(faultsOf(objects), range(0, kMaterials));
  }
  // The failed calls leave the fault usable: the same read works on the context's own thread.
  EXPECT_EQ(objects[3]->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("m03"));
}

} // namespace
} // namespace lumora::test

// Notes taken in the player's notes pane survive the process being killed: a child of this binary
// takes two notes and types into them, writes down what it saw and is killed (SIGKILL); a
// relaunched child on the same data folder finds the same notes, texts, times and markers.

#include "ChildTestRun.h"
#include "PlayerNotesFixture.h"

#include "Controllers/Player/EDAVNoteListViewController.h"
#include "Controllers/Player/EDAVNoteViewController.h"
#include "Controllers/Player/EDAVNotepadViewController.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>

using namespace lumora::test;

namespace {

const char kChildDirectory[] = "LUMORA_AVNOTES_KILL_DIRECTORY";
const char kReport[] = "seen.plist";

class EDAVNotesKillChild : public PlayerNotesTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) GTEST_SKIP() << "runs only as the child of another test";
    PlayerNotesTest::SetUp();
  }
  void TearDown() override {
    if (!IsSkipped()) PlayerNotesTest::TearDown();
  }
  void beforeStores() override { platform::setDataDirectory(qEnvironmentVariable(kChildDirectory)); }
  QString reportPath() const { return QDir(qEnvironmentVariable(kChildDirectory)).filePath(QString::fromLatin1(kReport)); }

  EDAVViewControllerPtr openMaterial() {
    fake().addMedia(videoURL, FakeMediaBackend::video(100, CGSizeMake(640, 360), QColor(40, 90, 160)));
    return open(videoURL, {{QStringLiteral("isVideo"), true}, {QStringLiteral("assetID"), QStringLiteral("m1")}});
  }
  // The material's notes as the store holds them, and the screen's markers.
  QVariantMap seen(const EDAVViewControllerPtr &screen) {
    QVariantMap notes;
    for (const auto &a : AEAnnotation::annotationsForPredicate(AEAnnotation::predicateForAnnotationsWithAssetID(
                                                                   QStringLiteral("m1"), false),
                                                               provider->newManagedObjectContext()))
      notes.insert(a->annotationUuid(), QVariantMap{{"ms", a->plLocationRangeStart().toLongLong()},
                                                    {"text", a->annotationNote()},
                                                    {"creator", a->annotationCreatorIdentifier()}});
    QVariantList markers;
    for (const auto &marker : screen->bookMarks()) markers << qlonglong(marker->tag());
    return {{"notes", notes}, {"markers", markers}};
  }
  void typeAndLeave(const EDAVViewControllerPtr &screen, const QString &text) {
    const auto page = screen->noteVC()->notepadVC()->noteListViewController()->drilldownVC();
    page->bodyTextView()->setText(text);
    page->textViewDidChange(page->bodyTextView());
    tap(screen->noteVC()->notepadVC()->backButton());
    advance(0.6);
  }
};

TEST_F(EDAVNotesKillChild, TakeNotesThenDie) {
  auto screen = openMaterial();
  engine->pause();
  engine->setCurrentTime(12.3456);
  advance(0.6);
  tap(screen->btnBookmark());
  advance(0.6);
  typeAndLeave(screen, QStringLiteral("Spring tides at the full moon"));
  engine->setCurrentTime(40);
  advance(0.6);
  tap(screen->noteVC()->notepadVC()->addButton());
  advance(0.6);
  typeAndLeave(screen, QStringLiteral("Neap tides"));
  const QVariantMap report = seen(screen);
  ASSERT_EQ(report.value("notes").toMap().size(), 2);
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(report, reportPath(), NSPropertyListXMLFormat_v1_0, true));
  std::raise(SIGKILL);
}

TEST_F(EDAVNotesKillChild, RelaunchFindsThem) {
  const QVariantMap before = NSPropertyListSerialization::propertyListWithContentsOfFile(reportPath()).toMap();
  ASSERT_FALSE(before.isEmpty());
  auto screen = openMaterial();
  const QVariantMap after = seen(screen);
  EXPECT_EQ(after.value("notes").toMap(), before.value("notes").toMap());
  EXPECT_EQ(after.value("markers").toList(), (QVariantList{40LL, 12LL}));
  EXPECT_EQ(after.value("markers").toList(), before.value("markers").toList());
  QMap<qlonglong, QString> byTime;
  for (const QVariant &n : after.value("notes").toMap()) byTime.insert(n.toMap().value("ms").toLongLong(), n.toMap().value("text").toString());
  EXPECT_EQ(byTime, (QMap<qlonglong, QString>{{12345, QStringLiteral("Spring tides at the full moon")},
                                              {40000, QStringLiteral("Neap tides")}}));
}

TEST(EDAVNotesKillTest, NotesTakenInThePaneSurviveAKillAndARelaunch) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QMap<QString, QString> env{{QString::fromLatin1(kChildDirectory), folder.path()}};
  EXPECT_TRUE(runChildTest(QStringLiteral("EDAVNotesKillChild.TakeNotesThenDie"), env)) << "the child was killed";
  EXPECT_FALSE(runChildTest(QStringLiteral("EDAVNotesKillChild.RelaunchFindsThem"), env)) << "the relaunch ran to its end";
}

} // namespace

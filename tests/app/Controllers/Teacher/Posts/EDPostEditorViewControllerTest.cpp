// The post editor over course C1 of the fixture's teacher pod, in session, with top-level and
// nested topics, four posts in one topic and a video, an audio file and books among its
// materials: validation, the bar of a new post, publishing and drafts as the pod receives them,
// a failed or slow save, the rows' add, delete and drag, materials arriving by notification, the
// deep links, and the student's next sync of what was posted.

#include "../../../Teacher/TeacherCourseWithStudentCopyTest.h"
#include "../../LaunchedScreens.h"
#include "../StudentSecondProcess.h"
#include "../TeacherTaps.h"
#include "../../../Accessibility/ScreenReaderOn.h"

#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Import/EDEnhancedLinkViewController.h"
#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Controllers/Teacher/Materials/EDAddMaterialsViewController.h"
#include "Controllers/Teacher/Posts/EDPostEditorViewController.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsScreens.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"
#include "Model/EDAssignment.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacherService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSThread.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <thread>

using namespace lumora::test;

namespace {

class EDPostEditorTest_Host : public EDPostEditorViewControllerDelegate {
public:
  void postEditorViewControllerDidAddOrUpdatePost(const LMRPostPtr &post) override {
    calls << QStringLiteral("added ") + (post ? post->externalId() : QString());
  }
  void postEditorViewControllerDidSave() override { calls << QStringLiteral("saved"); }
  void addActivityIndicatorWithTitle(const QString &title) override { calls << QStringLiteral("indicator ") + title; }
  void removeActivityIndicator() override { calls << QStringLiteral("indicator off"); }
  QStringList calls;
};

QVariantMap EDPostEditorTest_topic(const char *id, const char *name, int level, int rank) {
  return {{"externalId", QLatin1String(id)}, {"name", QLatin1String(name)}, {"indentationLevel", level},
          {"rank", rank},                    {"course", "C1"}};
}

QVariantMap EDPostEditorTest_post(int n) {
  return {{"externalId", QStringLiteral("P%1").arg(n)}, {"title", QStringLiteral("Week %1").arg(n)},
          {"course", "C1"},                               {"topic", "T1"},
          {"rankForTopic", n - 1},                        {"postState", "PUBLISHED"}};
}

QVariantMap EDPostEditorTest_material(const char *id, const char *name, const char *mediaType, const QVariant &duration,
                                      const QVariantList &chapters = {}) {
  QVariantMap record{{"externalId", QLatin1String(id)}, {"name", QLatin1String(name)},
                     {"mediaType", QLatin1String(mediaType)}, {"materialOrigin", "upload"},
                     {"artistName", "R. Ortega"}, {"course", "C1"}};
  const QString file = QString::fromLatin1(id).toLower() + QLatin1String(mediaType == QLatin1String("book")    ? ".epub"
                                                                  : mediaType == QLatin1String("audio") ? ".mp3"
                                                                                                        : ".mp4");
  record["fileName"] = file;
  record["referenceLocation"] = QStringLiteral("https://media.lumora.test/") + file;
  if (duration.isValid()) record["duration"] = duration;
  if (!chapters.isEmpty()) record["tableOfContents"] = QVariantMap{{"entries", chapters}};
  return record;
}

QVariantMap EDPostEditorTest_chapter(const char *label, const char *navigation) {
  return {{"label", QLatin1String(label)}, {"navigation", QLatin1String(navigation)}};
}

} // namespace

class EDPostEditorTest : public TeacherCourseWithStudentCopyTest {
protected:
  void SetUp() override {
    TeacherCourseWithStudentCopyTest::SetUp();
    screens = std::make_unique<LaunchedScreens>();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    platform::resetTouches();
    teachers->editCourse(QStringLiteral("C1"), [](QVariantMap &r) {
      r["inSession"] = 1;
      r["topics"] = QVariantList{EDPostEditorTest_topic("T2", "Tissues", 0, 1), EDPostEditorTest_topic("T1", "Cells", 0, 0),
                                 EDPostEditorTest_topic("T3", "Membranes", 1, 2)};
      QVariantList posts;
      for (int n = 1; n <= 4; ++n) posts << EDPostEditorTest_post(n);
      r["posts"] = posts;
      r["materials"] = QVariantList{
          EDPostEditorTest_material("M1", "Osmosis lecture", "video", 3600),
          EDPostEditorTest_material("M2", "Cell atlas", "book", {},
                                    {EDPostEditorTest_chapter("Nucleus", "ch1"), EDPostEditorTest_chapter("Ribosomes", "ch2")}),
          EDPostEditorTest_material("M3", "Heartbeats", "audio", 3600),
          EDPostEditorTest_material("M4", "Blank notebook", "book", {}),
          EDPostEditorTest_material("M5", "Silent clip", "video", 0)};
    });
    refetchIntoSession();
    bool fetched = false;
    LMRTeacherService().fetchAndSetCurrentTeacherWithHandler([&](const auto &, const auto &) { fetched = true; });
    ASSERT_TRUE(runUntil([&] { return fetched; }, 0));
    server->clearRequests();
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (window) window->setRootViewController(nullptr);
    window.reset();
    editor.reset();
    presenter.reset();
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    platform::resetTouches();
    screens.reset();
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    TeacherCourseWithStudentCopyTest::TearDown();
  }

  void refetchIntoSession() {
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(*teachers->course(QStringLiteral("C1")))));
    processEvents();
  }
  LMRMaterialPtr material(const QString &id) const { return LMRQXSession::currentCourse()->lookupMaterialByExternalID(id); }

  // A new post: the editor in its own sheet over a plain screen, as the Posts tab presents it.
  void openNew() {
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    presenter = std::make_shared<UIViewController>();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    editor = EDPostEditorViewController::make();
    editor->setDelegate(host);
    auto sheet = std::make_shared<UINavigationController>(editor);
    sheet->setModalPresentationStyle(UIModalPresentationPageSheet);
    presenter->presentViewControllerAnimatedCompletion(sheet, false);
    settle();
    gen = UIEventGenerator(window);
  }
  // An existing post, in the window with the tab's own items handed in.
  void openExisting(const LMRPostPtr &post, const UIBarButtonItemPtr &postItem, const UIBarButtonItemPtr &draftItem) {
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    editor = EDPostEditorViewController::make();
    editor->setDelegate(host);
    editor->setPost(post);
    editor->setPostBarButtonItem(postItem);
    if (draftItem) editor->setSaveDraftBarButtonItem(draftItem);
    window->setRootViewController(std::make_shared<UINavigationController>(editor));
    window->makeKeyAndVisible();
    settle();
    gen = UIEventGenerator(window);
  }
  void settle() {
    processEvents();
    advance(0.5);
    window->layoutIfNeeded();
    editor->tableView()->layoutIfNeeded();
  }
  const EDPostEditorHeaderCellPtr &header() { return editor->headerCell(); }
  void typeTitle(const QString &title) {
    gen.tapView(header()->titleTextField()->rightTextField());
    advance(0.3);
    gen.typeText(title);
    advance(0.3);
  }
  void chooseTopic(NSInteger index) {
    tapMiddleOfView(header()->topicButton(), [this](double s) { advance(s); });
    advance(0.5);
    const auto list = header()->topicSelectionViewController();
    ASSERT_TRUE(list);
    list->didSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow(index, 0));
    advance(0.5);
  }
  void typeMessage(const QString &text, bool bold, bool list) {
    const auto &message = header()->messageTextView();
    gen.tapView(message);
    advance(0.3);
    gen.typeText(text);
    if (bold) {
      message->setSelectedRange(NSMakeRange(0, NSUInteger(text.size())));
      message->boldText(nullptr);
      message->setSelectedRange(NSMakeRange(NSUInteger(text.size()), 0));
    }
    if (list) {
      gen.pressReturn();
      message->toggleBulletList(nullptr);
      gen.typeText(QStringLiteral("Bring goggles"));
    }
    advance(0.3);
  }
  void addAssignment() {
    tapMiddleOfView(editor->footerCell()->addAssignmentButton(), [this](double s) { advance(s); });
    settle();
  }
  EDPostEditorAssignmentCellPtr row(int assignment) {
    editor->tableView()->layoutIfNeeded();
    const auto path = EDPostEditorViewController::indexPathForActivitiesOffset(assignment);
    editor->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionNone, false);
    editor->tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<EDPostEditorAssignmentCell>(editor->tableView()->cellForRowAtIndexPath(path));
  }
  void describe(int assignment, const QString &text) {
    const auto cell = row(assignment);
    ASSERT_TRUE(cell);
    gen.tapView(cell->descriptionTextField()->rightTextField());
    advance(0.3);
    gen.typeText(text);
    advance(0.3);
  }
  // The add-material menu's source chose a material for the row.
  void attach(int assignment, const QString &materialId, const QString &notification = kEDDidSelectMaterialNotification) {
    const auto cell = row(assignment);
    ASSERT_TRUE(cell);
    editor->postEditorAssignmentCellDidTapAttachMaterial(cell.get(), cell->attachMaterialButton());
    EDMaterialImport::post(notification, material(materialId));
    settle();
  }
  void tapItem(const UIBarButtonItemPtr &item) {
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(item->target());
    item->target()->performActionWithSenderForEvent(item->action(), item, nullptr);
  }
  // Until the editor lets go of the screen after its save.
  // `step`: the virtual clock's steps meanwhile (a delayed answer needs them).
  void waitForTheSave(double step = 0) {
    EXPECT_TRUE(runUntil([&] { return !editor->isViewDisabled(); }, step)) << "the save ends";
    waitForOtherThreads();
    processEvents();
    advance(0.5);
  }
  std::vector<FixtureRequest> postWrites() const {
    std::vector<FixtureRequest> writes;
    for (const auto &r : podRequests())
      if (r.path.contains(QLatin1String("/posts")) && (r.method == "POST" || r.method == "PUT")) writes.push_back(r);
    return writes;
  }
  static QStringList sentAssignments(const FixtureRequest &request) {
    QStringList out;
    for (const auto &a : jsonOf(request.body).toMap().value("activities").toList()) {
      const QVariantMap activity = a.toMap();
      out << QStringLiteral("%1:%2").arg(activity.value("rank").toString(), activity.value("message").toString());
    }
    return out;
  }
  bool dismissed() const { return presenter && !presenter->presentedViewController(); }

  std::unique_ptr<LaunchedScreens> screens;
  std::shared_ptr<EDPostEditorTest_Host> host = std::make_shared<EDPostEditorTest_Host>();
  UIWindowPtr window;
  UIViewControllerPtr presenter;
  EDPostEditorViewControllerPtr editor;
  UIEventGenerator gen{nullptr};
};

TEST_F(EDPostEditorTest, ANewPostIsValidOnlyWithATitleAndATopic) {
  openNew();
  const auto item = editor->navigationItem();
  EXPECT_EQ(item->title(), "New Post");
  EXPECT_EQ(item->leftBarButtonItem(), editor->cancelBarButtonItem());
  EXPECT_EQ(editor->cancelBarButtonItem()->title(), "Cancel");
  const auto right = item->rightBarButtonItems();
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[0], editor->postBarButtonItem());
  EXPECT_EQ(right[1]->width(), 26);
  EXPECT_EQ(right[2], editor->saveDraftBarButtonItem());
  EXPECT_EQ(editor->post()->externalId(), "new-1");
  EXPECT_EQ(editor->post()->course(), "C1");
  EXPECT_FALSE(editor->post()->authorZelvarId().isEmpty());
  EXPECT_EQ(editor->tableView()->numberOfRowsInSection(0), 2);

  const auto enabled = [&] {
    EXPECT_EQ(editor->postBarButtonItem()->isEnabled(), editor->saveDraftBarButtonItem()->isEnabled());
    return editor->postBarButtonItem()->isEnabled();
  };
  EXPECT_FALSE(enabled());
  typeTitle(QStringLiteral("   "));
  EXPECT_FALSE(enabled()) << "a title of spaces is empty";
  chooseTopic(1);
  EXPECT_EQ(editor->post()->topic(), "T1") << "top-level topics by rank, after the announcements";
  EXPECT_FALSE(enabled());
  typeTitle(QStringLiteral("Osmosis"));
  EXPECT_TRUE(enabled());
  EXPECT_EQ(editor->post()->title(), "   Osmosis");

  // Cancel closes at once, whatever was typed.
  tapItem(editor->cancelBarButtonItem());
  settle();
  EXPECT_TRUE(dismissed());
  EXPECT_TRUE(postWrites().empty());
}

// Three assignments, the second with neither description nor material, the third with only a
// material: Post sends two, ranked 0 and 1, the rich message as HTML, the topic's post count as
// its rank and the new id; the editor keeps all three and takes the server's id.
TEST_F(EDPostEditorTest, PostSendsTheAssignmentsThatSaySomething) {
  openNew();
  chooseTopic(1);
  typeTitle(QStringLiteral("Osmosis"));
  typeMessage(QStringLiteral("Read first"), true, true);
  for (int i = 0; i < 3; ++i) addAssignment();
  describe(0, QStringLiteral("Watch the lecture"));
  attach(2, QStringLiteral("M3"));
  ASSERT_EQ(editor->activities().size(), 3);

  tapItem(editor->postBarButtonItem());
  EXPECT_TRUE(editor->isViewDisabled());
  waitForTheSave();
  const auto writes = postWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].method, "POST");
  const QVariantMap sent = jsonOf(writes[0].body).toMap();
  EXPECT_EQ(sentAssignments(writes[0]), (QStringList{"0:Watch the lecture", "1:"}));
  EXPECT_EQ(sent.value("postState"), "PUBLISHED");
  EXPECT_EQ(sent.value("rankForTopic").toInt(), 4);
  EXPECT_EQ(sent.value("topic"), "T1");
  EXPECT_EQ(sent.value("externalId"), "new-1");
  const QString html = sent.value("message").toString();
  EXPECT_TRUE(html.contains(QLatin1String("<strong>Read first")) &&
              html.contains(QLatin1String("<li")))
      << html.toStdString();

  EXPECT_EQ(editor->activities().size(), 3) << "the empty assignment stays in the editor";
  EXPECT_EQ(editor->post()->activities().size(), 3);
  EXPECT_NE(editor->post()->externalId(), "new-1");
  EXPECT_EQ(host->calls, QStringList{"added " + editor->post()->externalId()});
  EXPECT_TRUE(dismissed());
  EXPECT_EQ(editor->navigationItem()->titleView(), nullptr);
}

// A draft sends every assignment as it stands, and a message left at its placeholder as none.
TEST_F(EDPostEditorTest, ADraftSendsEveryAssignmentAndNoPlaceholderMessage) {
  openNew();
  chooseTopic(2);
  typeTitle(QStringLiteral("Tissue lab"));
  for (int i = 0; i < 3; ++i) addAssignment();
  describe(1, QStringLiteral("Bring a lab coat"));
  tapItem(editor->saveDraftBarButtonItem());
  waitForTheSave();
  const auto writes = postWrites();
  ASSERT_EQ(writes.size(), 1u);
  const QVariantMap sent = jsonOf(writes[0].body).toMap();
  EXPECT_EQ(sent.value("postState"), "UNPUBLISHED");
  EXPECT_EQ(sentAssignments(writes[0]), (QStringList{"0:", "1:Bring a lab coat", "2:"}));
  EXPECT_TRUE(sent.value("message").toString().isEmpty());
  EXPECT_EQ(sent.value("rankForTopic").toInt(), 0) << "no post in Tissues yet";
}

// A 500 on create: nothing reported, the screen back with all input, assignment 3 included; a
// slow create holds the screen with its overlay and buttons off until it answers.
TEST_F(EDPostEditorTest, AFailedOrSlowCreateKeepsEverything) {
  openNew();
  chooseTopic(1);
  typeTitle(QStringLiteral("Osmosis"));
  typeMessage(QStringLiteral("Read first"), false, false);
  for (int i = 0; i < 3; ++i) addAssignment();
  describe(0, QStringLiteral("Watch"));
  describe(1, QStringLiteral("Read"));

  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", podPath(QStringLiteral("/courses/C1/posts")),
                   FixtureFault::withStatus(500).once());
  tapItem(editor->postBarButtonItem());
  waitForTheSave();
  while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
    alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
    processEvents();
  }
  EXPECT_TRUE(host->calls.isEmpty());
  EXPECT_FALSE(dismissed());
  EXPECT_EQ(editor->post()->title(), "Osmosis");
  EXPECT_EQ(editor->post()->topic(), "T1");
  EXPECT_EQ(editor->post()->postState(), "PUBLISHED");
  EXPECT_EQ(header()->messageTextView()->text(), "Read first");
  ASSERT_EQ(editor->activities().size(), 3);
  EXPECT_EQ(editor->post()->activities().size(), 3);
  EXPECT_EQ(editor->activities()[1]->message(), "Read");
  EXPECT_TRUE(editor->postBarButtonItem()->isEnabled());
  EXPECT_TRUE(editor->saveDraftBarButtonItem()->isEnabled());
  EXPECT_TRUE(editor->cancelBarButtonItem()->isEnabled());
  EXPECT_FALSE(editor->disabledView()->superview());
  EXPECT_FALSE(editor->progressView());

  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", podPath(QStringLiteral("/courses/C1/posts")),
                   FixtureFault::delay(5).once());
  server->clearRequests();
  tapItem(editor->postBarButtonItem());
  advance(1);
  EXPECT_TRUE(editor->isViewDisabled());
  EXPECT_EQ(editor->disabledView()->superview(), editor->view());
  EXPECT_FALSE(editor->postBarButtonItem()->isEnabled());
  EXPECT_FALSE(editor->saveDraftBarButtonItem()->isEnabled());
  EXPECT_FALSE(editor->cancelBarButtonItem()->isEnabled());
  ASSERT_TRUE(editor->progressView());
  EXPECT_EQ(editor->navigationItem()->titleView(), editor->progressView());
  EXPECT_EQ(editor->progressView()->checkingIdLabel()->text(), "Saving");
  editor->postTapped(nullptr);
  waitForTheSave(0.5);
  EXPECT_EQ(postWrites().size(), 1u) << "a second Post while saving sends nothing";
  EXPECT_TRUE(dismissed());
}

// An open post: a copy sorted by rank, the tab's items wired, a refused update that keeps every
// edit, the tab's indicator while the PUT runs, and the tab told it saved.
TEST_F(EDPostEditorTest, AnOpenPostIsUpdatedThroughTheTabsButtons) {
  auto post = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRPost>(QVariant(QVariantMap{
      {"externalId", "P2"}, {"title", "Week 2"}, {"topic", "T1"}, {"rankForTopic", 1}, {"course", "C1"},
      {"postState", "UNPUBLISHED"}, {"message", "<p>Old</p>"},
      {"activities", QVariantList{QVariantMap{{"externalId", "A2"}, {"message", "second"}, {"rank", 1}},
                                  QVariantMap{{"externalId", "A1"}, {"message", "first"}, {"rank", 0}}}}}));
  ASSERT_TRUE(post);
  auto done = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, nullptr, QString());
  auto draft = std::make_shared<UIBarButtonItem>(QStringLiteral("Save Draft"), UIBarButtonItemStylePlain, nullptr, QString());
  openExisting(post, done, draft);
  EXPECT_TRUE(editor->updatedPost());
  EXPECT_NE(editor->post(), post) << "a copy";
  ASSERT_EQ(editor->activities().size(), 2);
  EXPECT_EQ(editor->activities()[0]->message(), "first");
  EXPECT_EQ(done->target(), editor);
  EXPECT_EQ(done->action(), "postTapped:");
  EXPECT_EQ(draft->action(), "saveDraftTapped:");
  EXPECT_TRUE(done->isEnabled());
  EXPECT_TRUE(editor->navigationItem()->rightBarButtonItems().empty()) << "no bar of its own";
  EXPECT_EQ(header()->messageTextView()->text(), "Old");

  typeTitle(QStringLiteral(", revised"));
  // A refused update keeps every edit and sends nothing as saved.
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/posts/P2")),
                   FixtureFault::withStatus(500).once());
  tapItem(done);
  waitForTheSave();
  while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
    alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
    processEvents();
  }
  EXPECT_FALSE(host->calls.contains("saved"));
  EXPECT_EQ(editor->post()->title(), "Week 2, revised");
  ASSERT_EQ(editor->activities().size(), 2);
  EXPECT_EQ(editor->activities()[1]->message(), "second");
  EXPECT_TRUE(done->isEnabled());
  EXPECT_FALSE(editor->disabledView()->superview());
  host->calls.clear();
  server->clearRequests();

  tapItem(done);
  EXPECT_FALSE(done->isEnabled());
  waitForTheSave();
  const auto writes = postWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].method, "PUT");
  EXPECT_TRUE(writes[0].path.endsWith(QLatin1String("/posts/P2")));
  const QVariantMap sent = jsonOf(writes[0].body).toMap();
  EXPECT_EQ(sent.value("title"), "Week 2, revised");
  EXPECT_EQ(sent.value("rankForTopic").toInt(), 1) << "an open post keeps its rank";
  EXPECT_EQ(sentAssignments(writes[0]), (QStringList{"0:first", "1:second"}));
  EXPECT_EQ(host->calls, (QStringList{"indicator Saving", "added P2", "saved", "indicator off"}));
  EXPECT_TRUE(done->isEnabled());
}

// Rows: added under the last, deleted without asking, dragged only between header and footer,
// ranks always 0 … n − 1 in display order.
TEST_F(EDPostEditorTest, AssignmentRowsAddDeleteAndMove) {
  openNew();
  for (int i = 0; i < 3; ++i) addAssignment();
  describe(0, QStringLiteral("a"));
  describe(1, QStringLiteral("b"));
  describe(2, QStringLiteral("c"));
  const auto &table = editor->tableView();
  EXPECT_EQ(table->numberOfRowsInSection(0), 5);
  EXPECT_FALSE(editor->canMoveRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0)));
  EXPECT_FALSE(editor->canMoveRowAtIndexPath(table, NSIndexPath::indexPathForRow(4, 0)));
  EXPECT_TRUE(editor->canMoveRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 0)));
  const auto target = [&](int from, int proposed) {
    return editor
        ->targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(table, NSIndexPath::indexPathForRow(from, 0),
                                                                      NSIndexPath::indexPathForRow(proposed, 0))
        .row();
  };
  EXPECT_EQ(target(3, 0), 1) << "on the header: the first assignment row";
  EXPECT_EQ(target(1, 4), 3) << "on the footer: the last one";
  EXPECT_EQ(target(1, 2), 2);
  const auto order = [&] {
    QStringList out;
    for (const auto &a : editor->activities()) out << a->message() + a->rank().toString();
    return out;
  };
  editor->moveRowAtIndexPathToIndexPath(table, NSIndexPath::indexPathForRow(3, 0), NSIndexPath::indexPathForRow(1, 0));
  EXPECT_EQ(order(), (QStringList{"c0", "a1", "b2"}));
  table->reloadData(); // as the drag leaves the rows

  const auto cell = row(1);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->activity()->message(), "a");
  tapMiddleOfView(cell->deleteButton(), [this](double s) { advance(s); });
  settle();
  EXPECT_EQ(order(), (QStringList{"c0", "b1"}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
}

// A row dragged by its handle has square corners from the moment it is picked up until it is
// dropped (in its new place) or its touch is taken away.
TEST_F(EDPostEditorTest, ADraggedAssignmentRowIsSquareUntilDropped) {
  openNew();
  for (int i = 0; i < 2; ++i) addAssignment();
  describe(0, QStringLiteral("a"));
  describe(1, QStringLiteral("b"));
  // The card's corner: clear where it is rounded, white where it is square.
  const auto square = [](const EDPostEditorAssignmentCellPtr &cell) {
    return qAlpha(cell->backgroundImageView()->image()->uprightImage().pixel(0, 0)) == 255;
  };
  const auto grip = [&](const EDPostEditorAssignmentCellPtr &cell) {
    const auto control = cell->reorderControl();
    return control->convertPointToView(CGPointMake(control->bounds().size.width / 2, control->bounds().size.height / 2),
                                       nullptr);
  };
  const auto second = row(1), first = row(0);
  ASSERT_TRUE(second && second->reorderControl() && first);
  EXPECT_FALSE(square(second));
  const CGPoint start = grip(second);
  const CGFloat up = second->frame().origin.y - first->frame().origin.y;
  // Up by one row, in steps as a finger moves.
  const auto moveBy = [&](CGPoint from, CGFloat by, int steps) {
    for (int i = 1; i <= steps; ++i) {
      UIEventGenerator::wait(0.04);
      gen.touchMove(CGPointMake(from.x, from.y + by * i / steps));
    }
  };
  gen.touchDown(start);
  moveBy(start, -up / 2, 4);
  EXPECT_TRUE(second->isReordering());
  EXPECT_TRUE(square(second));
  EXPECT_FALSE(square(first)) << "only the dragged row";
  moveBy(CGPointMake(start.x, start.y - up / 2), -up / 2, 4);
  UIEventGenerator::wait(0.04);
  gen.touchUp(CGPointMake(start.x, start.y - up));
  settle();
  EXPECT_FALSE(second->isReordering());
  EXPECT_FALSE(square(second));
  QStringList order;
  for (const auto &a : editor->activities()) order << a->message() + a->rank().toString();
  EXPECT_EQ(order, (QStringList{"b0", "a1"}));

  // Taken away mid-drag, short of another row: rounded again, nothing moved.
  const auto dragged = row(1);
  const CGPoint again = grip(dragged);
  gen.touchDown(again);
  moveBy(again, -20, 4);
  EXPECT_TRUE(square(dragged));
  gen.touchCancel(CGPointMake(again.x, again.y - 20));
  settle();
  EXPECT_FALSE(square(dragged));
  EXPECT_EQ(editor->activities()[0]->message(), "b");
}

// Materials arrive by notification for the row that asked, from any thread; a second replaces
// the first; one with no row waiting attaches nothing; "didErrorOut" with 500 is an invalid link.
TEST_F(EDPostEditorTest, MaterialsArriveByNotification) {
  openNew();
  addAssignment();
  addAssignment();
  attach(0, QStringLiteral("M1"));
  EXPECT_EQ(row(0)->teacherMaterialView()->title(), "Osmosis lecture");
  EXPECT_TRUE(row(0)->attachMaterialButton()->isHidden());
  EXPECT_FALSE(editor->attachMaterialTarget());
  attach(0, QStringLiteral("M3"), kEDMaterialAlreadyExistsNotification);
  ASSERT_EQ(editor->activities()[0]->materialsList().size(), 1);
  EXPECT_EQ(editor->activities()[0]->materialsList()[0]->externalId(), "M3");

  // The upload form's source disables the editor; the upload manager reports from its own thread.
  const auto cell = row(1);
  editor->postEditorAssignmentCellDidTapAttachMaterial(cell.get(), cell->attachMaterialButton());
  editor->addMaterialsViewControllerDismissPopoverAndDisableView(nullptr, true);
  EXPECT_TRUE(editor->isViewDisabled());
  EXPECT_FALSE(editor->view()->isUserInteractionEnabled());
  EXPECT_FALSE(editor->cancelBarButtonItem()->isEnabled());
  const auto uploaded = material(QStringLiteral("M2"));
  std::thread([uploaded] { EDMaterialImport::post(kLMRDidAddMaterialNotification, uploaded); }).join();
  EXPECT_FALSE(editor->activities()[1]->hasMaterials()) << "not before the main queue's turn";
  settle();
  EXPECT_TRUE(editor->activities()[1]->hasMaterials());
  EXPECT_FALSE(editor->isViewDisabled());
  EXPECT_TRUE(editor->view()->isUserInteractionEnabled());

  // No row waiting: nothing attached, the screen still given back.
  editor->addMaterialsViewControllerDismissPopoverAndDisableView(nullptr, true);
  EDMaterialImport::post(kEDDidSelectMaterialNotification, material(QStringLiteral("M5")));
  settle();
  EXPECT_EQ(editor->activities()[1]->materialsList()[0]->externalId(), "M2");
  EXPECT_FALSE(editor->isViewDisabled());

  struct Case {
    int code;
    bool alert;
  };
  for (const Case c : {Case{404, false}, Case{500, true}}) {
    editor->addMaterialsViewControllerDismissPopoverAndDisableView(nullptr, true);
    EDMaterialImport::post(kEDDidErrorOutNotification, NSError::errorWithDomain(QStringLiteral("t"), c.code));
    settle();
    EXPECT_FALSE(editor->isViewDisabled());
    const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
    EXPECT_EQ(bool(alert), c.alert) << c.code;
    if (alert) {
      EXPECT_EQ(alert->title(), "Invalid Link");
      EXPECT_EQ(alert->message(), "Check the link you provided and try again.");
    }
  }

  // Removing the material: no question, back to Attach Material.
  tapMiddleOfView(row(0)->teacherMaterialView()->deleteButton(), [this](double s) { advance(s); });
  settle();
  EXPECT_FALSE(editor->activities()[0]->hasMaterials());
  EXPECT_FALSE(row(0)->attachMaterialButton()->isHidden());
}

// An audio file of an hour and a book with chapters link in; a book without chapters and a video
// without a duration offer no link.
// Attach Material opens the add-materials menu in its post form beside the button; its link row
// dims the editor and opens the link form over it; the chosen material ends both.
TEST_F(EDPostEditorTest, AttachMaterialOpensTheMenuThatBringsTheMaterial) {
  openNew();
  addAssignment();
  const auto cell = row(0);
  ASSERT_TRUE(cell);
  tapMiddleOfView(cell->attachMaterialButton(), [this](double s) { advance(s); });
  settle();
  ASSERT_TRUE(editor->popover());
  EXPECT_TRUE(editor->popover()->isPopoverVisible());
  const auto menu = std::dynamic_pointer_cast<EDAddMaterialsViewController>(editor->popover()->contentViewController());
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->currentConfiguration(), 2);
  ASSERT_TRUE(menu->fromMyMaterialsButton()) << "an owner attaches from the library too";
  ASSERT_TRUE(menu->corvaneWebLinkButton());

  tapMiddleOfView(menu->corvaneWebLinkButton(), [this](double s) { advance(s); });
  settle();
  EXPECT_TRUE(editor->isViewDisabled());
  const auto sheet = std::dynamic_pointer_cast<UINavigationController>(editor->presentedViewController());
  ASSERT_TRUE(sheet);
  const auto link = std::dynamic_pointer_cast<EDEnhancedLinkViewController>(sheet->topViewController());
  ASSERT_TRUE(link);

  EDMaterialImport::post(kEDDidSelectMaterialNotification, material(QStringLiteral("M1")));
  settle();
  EXPECT_EQ(row(0)->teacherMaterialView()->title(), "Osmosis lecture");
  EXPECT_FALSE(editor->popover());
  EXPECT_FALSE(editor->isViewDisabled());
  EXPECT_TRUE(runUntil([&] { return !editor->presentedViewController(); }));
}

TEST_F(EDPostEditorTest, DeepLinksIntoTimesAndChapters) {
  openNew();
  for (int i = 0; i < 4; ++i) addAssignment();
  attach(0, QStringLiteral("M3"));
  auto cell = row(0);
  EXPECT_EQ(cell->teacherMaterialView()->deepLinkName(), "Add start/end time");
  EXPECT_EQ(cell->deepLinkMode(), 1);
  tapMiddleOfView(cell->teacherMaterialView()->deepLinkButton(), [this](double s) { advance(s); });
  settle();
  cell = row(0);
  const auto &audio = editor->activities()[0];
  EXPECT_EQ(cell->deepLinkMode(), 4);
  EXPECT_TRUE(cell->teacherMaterialView()->deepLinkName().isEmpty());
  EXPECT_EQ(audio->startMarker(), "0");
  EXPECT_EQ(audio->endMarker(), "3600");
  EXPECT_EQ(cell->deepLinkDetails(), "From 00:00:00 to 01:00:00");
  EXPECT_EQ(EDPostEditorAssignmentCell::heightForActivity(audio), 250);

  tapMiddleOfView(cell->deepLinkDetailsButton(), [this](double s) { advance(s); });
  advance(0.5);
  auto picker = editor->videoStartEndPickerViewController();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->title(), "Start/End Times");
  EXPECT_EQ(picker->mode(), 2);
  EXPECT_EQ(picker->maxEndTime(), 3600);
  EXPECT_EQ(picker->endTime(), 3600);
  EXPECT_TRUE(picker->showDeleteButton());
  editor->dateTimePickerViewControllerDidSelectStartTimeEndTime(picker, 95, 600);
  picker->popover()->dismissPopoverAnimated(false);
  settle();
  EXPECT_EQ(audio->startMarker(), "95");
  EXPECT_EQ(audio->endMarker(), "600");
  EXPECT_EQ(row(0)->deepLinkDetails(), "From 00:01:35 to 00:10:00");
  editor->dateTimePickerViewControllerDidSelectStartTimeEndTime(picker, -1, -1);
  settle();
  EXPECT_TRUE(audio->startMarker().isEmpty());
  EXPECT_FALSE(audio->showDeepLinkDetails());
  EXPECT_EQ(row(0)->teacherMaterialView()->deepLinkName(), "Add start/end time");
  EXPECT_EQ(row(0)->deepLinkMode(), 1);

  attach(1, QStringLiteral("M2"));
  cell = row(1);
  EXPECT_EQ(cell->teacherMaterialView()->deepLinkName(), "Link to a chapter");
  tapMiddleOfView(cell->teacherMaterialView()->deepLinkButton(), [this](double s) { advance(s); });
  settle();
  cell = row(1);
  EXPECT_EQ(cell->deepLinkMode(), 2);
  EXPECT_EQ(cell->deepLinkDetails(), "Select a chapter");
  tapMiddleOfView(cell->deepLinkDetailsButton(), [this](double s) { advance(s); });
  advance(0.5);
  auto list = editor->chapterSelectionViewController();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->options(), (QStringList{"No chapter linking", "Nucleus", "Ribosomes"}));
  EXPECT_EQ(list->selectedIndex(), 0);
  list->didSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow(2, 0));
  settle();
  const auto &book = editor->activities()[1];
  EXPECT_EQ(book->startMarker(), "ch2");
  EXPECT_EQ(row(1)->deepLinkDetails(), "Ribosomes");
  tapMiddleOfView(row(1)->deepLinkDetailsButton(), [this](double s) { advance(s); });
  advance(0.5);
  list = editor->chapterSelectionViewController();
  EXPECT_EQ(list->selectedIndex(), 2);
  list->didSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
  settle();
  EXPECT_TRUE(book->startMarker().isEmpty());
  EXPECT_EQ(row(1)->deepLinkMode(), 2) << "the details line stays";
  EXPECT_EQ(row(1)->deepLinkDetails(), "Select a chapter");

  for (const int at : {2, 3}) {
    attach(at, at == 2 ? QStringLiteral("M4") : QStringLiteral("M5"));
    EXPECT_TRUE(row(at)->teacherMaterialView()->deepLinkName().isEmpty()) << at;
    EXPECT_EQ(row(at)->deepLinkMode(), 1);
  }
}

// A loaded chapter link shows its chapter at once; a marker no entry has reads "Select a chapter".
TEST_F(EDPostEditorTest, ALoadedChapterLinkShowsItsChapter) {
  const auto book = teachers->course(QStringLiteral("C1"))->value("materials").toList()[1];
  auto post = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRPost>(QVariant(QVariantMap{
      {"externalId", "P1"}, {"title", "Week 1"}, {"topic", "T1"}, {"postState", "PUBLISHED"},
      {"activities", QVariantList{QVariantMap{{"message", "a"}, {"rank", 0}, {"startMarker", "ch1"}, {"materialsList", QVariantList{book}}},
                                  QVariantMap{{"message", "b"}, {"rank", 1}, {"startMarker", "ch9"}, {"materialsList", QVariantList{book}}}}}}));
  openExisting(post, std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, nullptr, QString()), nullptr);
  EXPECT_EQ(row(0)->deepLinkDetails(), "Nucleus");
  EXPECT_EQ(row(0)->deepLinkMode(), 2);
  EXPECT_EQ(row(1)->deepLinkDetails(), "Select a chapter");
}

// The story: a bold message with a list, a video with a link from 1:35 to 10:00 and a due date,
// a second assignment with a material, a third left empty; one POST with two activities; the
// student's next sync holds the post, both assignments, the due date and the link. A draft never
// reaches the student until it is published.
TEST_F(EDPostEditorTest, ThePostedPostReachesTheStudentsNextSync) {
  holdOnTheStudentSide();
  // The course as the directory also holds it: in session, with the materials the teacher links.
  auto directory = server->scenario().course(QStringLiteral("C1"));
  directory.setCourseFields({{"inSession", true}});
  for (const auto &m : teachers->course(QStringLiteral("C1"))->value("materials").toList())
    directory.putRecord(CourseList::Materials, m.toMap());
  openNew();
  chooseTopic(1);
  typeTitle(QStringLiteral("Osmosis week"));
  typeMessage(QStringLiteral("Read first"), true, true);
  for (int i = 0; i < 3; ++i) addAssignment();
  describe(0, QStringLiteral("Watch the lecture"));
  attach(0, QStringLiteral("M1"));
  tapMiddleOfView(row(0)->teacherMaterialView()->deepLinkButton(), [this](double s) { advance(s); });
  settle();
  tapMiddleOfView(row(0)->deepLinkDetailsButton(), [this](double s) { advance(s); });
  advance(0.5);
  auto times = editor->videoStartEndPickerViewController();
  ASSERT_TRUE(times);
  editor->dateTimePickerViewControllerDidSelectStartTimeEndTime(times, 95, 600);
  times->popover()->dismissPopoverAnimated(false);
  settle();
  const NSDate due = NSDate::dateWithTimeIntervalSince1970(1394467200); // 2014-03-10 16:00 UTC
  row(0)->dateTimePickerViewControllerDidSelectDate(nullptr, due);
  attach(1, QStringLiteral("M2"));

  tapItem(editor->postBarButtonItem());
  waitForTheSave();
  const auto writes = postWrites();
  ASSERT_EQ(writes.size(), 1u);
  const QVariantList sent = jsonOf(writes[0].body).toMap().value("activities").toList();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].toMap().value("startMarker"), "95");
  EXPECT_EQ(sent[0].toMap().value("endMarker"), "600");
  EXPECT_EQ(sent[1].toMap().value("rank").toInt(), 1);
  const QString postId = editor->post()->externalId();

  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(QStringLiteral("C1"));
  settleStudentSync();
  EXPECT_EQ(studentValues<EDPost>([](const EDPost &p) { return p.title(); }).contains(QStringLiteral("Osmosis week")), true);
  const QStringList assignments = studentValues<EDAssignment>(
      [&](const EDAssignment &a) {
        if (!a.post() || a.post()->postID() != postId) return QString();
        return QStringLiteral("%1|%2|%3-%4|%5|%6")
            .arg(a.order())
            .arg(a.message(), a.startMark(), a.endMark(), a.material() ? a.material()->materialID() : QString(),
                 // The student side keeps "no due date" as a time before 2000.
                 a.dueTime() && a.dueTime()->timeIntervalSince1970() > 946684800
                     ? QString::number(qint64(a.dueTime()->timeIntervalSince1970()))
                     : QStringLiteral("-"));
      },
      nullptr);
  EXPECT_EQ(assignments, (QStringList{"0|Watch the lecture|95-600|M1|1394467200", "1||-|M2|-"}));

  // A draft: sent whole, and not on the student side until published.
  openNew();
  chooseTopic(1);
  typeTitle(QStringLiteral("Next week"));
  addAssignment();
  tapItem(editor->saveDraftBarButtonItem());
  waitForTheSave();
  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(QStringLiteral("C1"));
  settleStudentSync();
  EXPECT_FALSE(studentValues<EDPost>([](const EDPost &p) { return p.title(); }).contains(QStringLiteral("Next week")));

  // A student library of its own in another process, on the phone, syncs the course afresh: the
  // post with both assignments, the link's marks and the due date; no draft. Its post page shows
  // the post, and the linked video opens at 1:35 and stops at 10:00.
  const QString studentFolder = QDir(dataDir()).filePath(QStringLiteral("student"));
  const auto report = runStudentSecondProcess(*server, studentFolder, QStringLiteral("C1"), teacher.store,
                                              QStringLiteral("phone"), QStringLiteral("Osmosis week"));
  EXPECT_EQ(report.value("postPage"), "Osmosis week");
  const QVariantMap played = report.value("player").toMap();
  EXPECT_EQ(played.value("material"), "Osmosis lecture");
  EXPECT_EQ(played.value("start").toDouble(), 95);
  EXPECT_EQ(played.value("end").toDouble(), 600);
  EXPECT_TRUE(matchesGolden(QImage(QDir(studentFolder).filePath(QLatin1String(kStudentChildPostPicture))),
                            QStringLiteral("student-post-phone"), QStringLiteral("teacher")));
  EXPECT_EQ(report.value("device"), "phone");
  const QStringList posts = studentReportList(report, "posts");
  EXPECT_TRUE(posts.contains(QStringLiteral("Osmosis week"))) << posts.join(", ").toStdString();
  EXPECT_FALSE(posts.contains(QStringLiteral("Next week")));
  QStringList osmosis;
  for (const QString &a : studentReportList(report, "assignments"))
    if (a.startsWith(QLatin1String("Osmosis week|"))) osmosis.append(a.section(u'|', 1, 3) + u'|' + a.section(u'|', 5));
  EXPECT_EQ(osmosis, (QStringList{"0|Watch the lecture|95-600|1394467200", "1||-|-"}));
}

// A new post, the same filled in (topic, title, a bold message with a list, two assignments), and
// the screen held while the post saves.
TEST_F(EDPostEditorTest, Goldens) {
  openNew();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("post-editor-new"), QStringLiteral("teacher")));

  chooseTopic(1);
  typeTitle(QStringLiteral("Osmosis week"));
  typeMessage(QStringLiteral("Read first"), true, true);
  addAssignment();
  addAssignment();
  // Without an attached material: its row's default picture is drawn at a size that depends on
  // the tests run before (the 250-point row is measured in DeepLinksIntoTimesAndChapters).
  describe(0, QStringLiteral("Watch the lecture"));
  describe(1, QStringLiteral("Write a summary"));
  editor->resignFirstResponders();
  settle();
  editor->tableView()->setContentOffset(CGPointMake(0, 0));
  settle();
  EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), NSIndexPath::indexPathForRow(1, 0)), 148);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("post-editor-filled"), QStringLiteral("teacher")));

  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", podPath(QStringLiteral("/courses/C1/posts")),
                   FixtureFault::delay(5).once());
  tapItem(editor->postBarButtonItem());
  advance(0.5);
  window->layoutIfNeeded();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("post-editor-disabled"), QStringLiteral("teacher")));
  waitForTheSave(0.5);
}

// The Posts tab makes the editor through the folder's installer: New Post in a sheet with the
// editor's own bar, the tab as its delegate.
TEST_F(EDPostEditorTest, ThePostsTabOpensTheEditor) {
  useDevice(QStringLiteral("tablet"));
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  const auto tab = EDTeacherPostsViewController::initForTeacher();
  window->setRootViewController(tab);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  tab->didTapAdd(nullptr);
  advance(1);
  const auto sheet = std::dynamic_pointer_cast<UINavigationController>(tab->presentedViewController());
  ASSERT_TRUE(sheet);
  editor = std::dynamic_pointer_cast<EDPostEditorViewController>(sheet->topViewController());
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->updatedPost());
  EXPECT_EQ(editor->delegate(), std::static_pointer_cast<EDPostEditorViewControllerDelegate>(tab));
  EXPECT_EQ(editor->navigationItem()->title(), "New Post");
  tapItem(editor->cancelBarButtonItem());
  advance(1);
  EXPECT_FALSE(tab->presentedViewController());
  window->setRootViewController(nullptr);
}

// A new post with one assignment as the screen reader walks the editor's sheet: its bar, the
// header row's fields and the assignment row with its delete button.
TEST_F(EDPostEditorTest, TheEditorAsTheScreenReaderWalksIt) {
  const ScreenReaderOn reader([this](double s) { advance(s); });
  openNew();
  addAssignment();
  ASSERT_TRUE(row(0));
  settle();
  reader.expectGolden(window, QStringLiteral("teacher-post-editor-tablet"));
}

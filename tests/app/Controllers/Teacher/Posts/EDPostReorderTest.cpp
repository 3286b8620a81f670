// The post reorder screen over the fixture's course on a tablet, walked with synthetic drags and
// taps: placeholders per topic, a drag across topics onto a placeholder, a confirmed removal, and
// Done's order, removals and refetch reaching the server and the student's next sync; a refused
// removal stopping the chain with the screen usable and a retry sending only what is left; the
// drafts list; the rows' texts and heights, which follow the texts as they are now. Pictures are
// checked against goldens in tests/fixtures/teacher.

#include "../../../Teacher/TeacherCourseWithStudentCopyTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "TeacherFixtureRoutes.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Posts/EDMeasuredTextHeights.h"
#include "Controllers/Teacher/Posts/EDPostReorderCell.h"
#include "Controllers/Teacher/Posts/EDPostReorderViewController.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"
#include "Device/QVDevice.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Shell/Root/EDRootViewController.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRPost.h"
#include "Teacher/LMRTopic.h"
#include "Teacher/LMRUpdateOutline.h"

#include "UIKit/UIDevice.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIWindow.h"

#include <QJsonDocument>

#include <limits>
#include <set>

using namespace lumora::test;

namespace {

// What the screen told its owner.
struct EDPostReorderTest_Owner : EDPostReorderViewControllerDelegate {
  void postReorderViewControllerDidSave(EDPostReorderViewController *) override { log << "saved"; }
  void addActivityIndicatorWithTitle(const QString &title) override { log << "indicator " + title; }
  void removeActivityIndicator() override { log << "indicator off"; }
  QStringList log;
};

class EDPostReorderTest : public TeacherCourseWithStudentCopyTest {
protected:
  void SetUp() override {
    TeacherCourseWithStudentCopyTest::SetUp();
    useProfile(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    // Idiom answers cached by an earlier test's device would place the headers for a phone.
    QV::testing::resetDeviceAnswers();
    screens = std::make_unique<LaunchedScreens>();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    teachers->editCourse(QStringLiteral("C1"), [](QVariantMap &r) {
      r[QStringLiteral("posts")] = QVariantList{};
      r[QStringLiteral("topics")] = QVariantList{};
    });
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    screen.reset();
    waitForOtherThreads();
    processEvents();
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    screens.reset();
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    TeacherCourseWithStudentCopyTest::TearDown();
  }

  // Cells, Genes, Plants through the outline, so the student holds them too.
  void writeOutline() {
    auto sent = std::make_shared<LMRUpdateOutline>();
    QList<LMRTopicPtr> topics;
    for (const char *name : {"Cells", "Genes", "Plants"}) {
      auto topic = std::make_shared<LMRTopic>();
      topic->setName(QString::fromUtf8(name));
      topic->setIndentationLevel(0);
      topic->setRank(int(topics.size()) + 1);
      topics.append(topic);
    }
    sent->setTopics(topics);
    TeacherCallOutcome made;
    LMRCourseService().updateOutline(sent, QStringLiteral("dec"), [&](const LMRUpdateOutlinePtr &answer, const NSErrorPtr &e) {
      for (const auto &topic : answer ? answer->topics() : QList<LMRTopicPtr>())
        topicIDs[topic->name()] = topic->externalId();
      made.record({}, e);
    });
    waitFor(made);
    EXPECT_FALSE(made.error);
    ASSERT_EQ(topicIDs.size(), 3);
  }
  // The server's C1 as the session's open course.
  void openCourse() {
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(*teachers->course(QStringLiteral("C1")))));
    processEvents();
  }
  // Written through the service as the post editor writes it, so the student's log carries it.
  QString write(const char *title, const char *topicName, int rank, bool published = true, const char *message = "") {
    auto post = std::make_shared<LMRPost>();
    post->setTitle(QString::fromUtf8(title));
    post->setMessage(QString::fromUtf8(message));
    post->setTopic(topicIDs.value(QString::fromUtf8(topicName)));
    post->setRankForTopic(rank);
    post->setCourse(QStringLiteral("C1"));
    if (published) {
      post->setPostState(QStringLiteral("PUBLISHED"));
      post->setPublishDate(NSDate::dateWithTimeIntervalSince1970(1357812000 + rank * 3600));
    }
    post->setModifyDate(NSDate::dateWithTimeIntervalSince1970(1357725600));
    TeacherCallOutcome made;
    LMRCourseService().createPost(post, [&](const LMRPostPtr &p, const NSErrorPtr &e) {
      made.record(p ? p->externalId() : QString(), e);
    });
    waitFor(made);
    EXPECT_FALSE(made.error);
    return made.summary;
  }
  // Alpha, Beta in Cells; Gamma in Genes; Plants empty; a draft in Genes. The student holds them.
  void writeCourse() {
    holdOnTheStudentSide();
    openCourse();
    writeOutline();
    alpha = write("Alpha", "Cells", 0, true, "<p>Bring boots.</p>");
    beta = write("Beta", "Cells", 1);
    gamma = write("Gamma", "Genes", 0);
    draft = write("Delta", "Genes", 1, false, "<p>Not yet.</p>");
    openCourse();
    settleStudentSync();
    server->clearRequests();
  }
  void show(std::int32_t state, bool allowReorder) {
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    screen = EDPostReorderViewController::initWithPublishedState(state, allowReorder);
    owner = std::make_shared<EDPostReorderTest_Owner>();
    screen->setDelegate(owner);
    done = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, nullptr, QString());
    screen->setDoneBarButtonItem(done);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    settle();
    gen = UIEventGenerator(window);
  }
  void settle() {
    window->layoutIfNeeded();
    waitForOtherThreads();
    processEvents();
    advance(0.5);
    window->layoutIfNeeded();
  }
  EDPostReorderCellPtr cell(NSInteger section, NSInteger row) const {
    return std::dynamic_pointer_cast<EDPostReorderCell>(
        screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
  }
  // "title" per row, "-" for a placeholder, sections by "|".
  QString rows() const {
    QStringList sections;
    const auto &table = screen->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
      QStringList titles;
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const auto post = screen->dataController()->postForIndexPath(NSIndexPath::indexPathForRow(r, s));
        titles << (post->postID().isEmpty() ? QStringLiteral("-") : post->title());
      }
      sections << titles.join(' ');
    }
    return sections.join(QStringLiteral(" | "));
  }
  CGFloat height(NSInteger section, NSInteger row) const {
    return screen->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)).size.height;
  }
  QStringList bordersShown() const {
    QStringList out;
    for (const auto &path : screen->tableView()->indexPathsForVisibleRows())
      if (const auto c = cell(path.section(), path.row()); c && !c->bottomBorder()->isHidden())
        out << QStringLiteral("%1.%2").arg(path.section()).arg(path.row());
    return out;
  }
  CGPoint centreOf(const UIViewPtr &view) const {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    return CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
  }
  void dragRow(NSInteger section, NSInteger row, CGPoint to) {
    const auto dragged = cell(section, row);
    ASSERT_TRUE(dragged && dragged->reorderControl());
    const CGPoint start = centreOf(dragged->reorderControl());
    gen.drag(start, CGPointMake(start.x, to.y), 16, 0.8);
    settle();
  }
  // The delete button, then the sheet's destructive button.
  void removeRow(NSInteger section, NSInteger row) {
    const auto c = cell(section, row);
    ASSERT_TRUE(c);
    gen.tapView(c->deleteButton());
    settle();
    const auto sheet = c->actionSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Delete this Post");
    EXPECT_EQ(sheet->popoverController()->popoverArrowDirection(), UIPopoverArrowDirectionLeft);
    gen.tapView(sheet->buttonAtIndex(0));
    settle();
    EXPECT_FALSE(c->actionSheet());
  }
  void tapDone() {
    ASSERT_TRUE(done->target());
    done->target()->performActionWithSenderForEvent(done->action(), done, nullptr);
  }
  void waitForSave() {
    EXPECT_TRUE(runUntil([&] { return owner->log.contains("indicator off"); }, 0));
    settle();
  }
  // The post writes the chain sent, in order: "PUT order", "DELETE <title>", "GET course".
  QStringList chainSent() const {
    QStringList out;
    const QMap<QString, QString> titles{{alpha, "Alpha"}, {beta, "Beta"}, {gamma, "Gamma"}, {draft, "Delta"}};
    for (const auto &r : podRequests()) {
      if (r.method == "PUT" && r.path == podPath("/courses/C1/posts")) out << "PUT order";
      else if (r.method == "DELETE" && r.path.startsWith(podPath("/courses/C1/posts/")))
        out << "DELETE " + titles.value(r.path.section('/', -1));
      else if (r.method == "GET" && r.path == podPath("/courses/C1")) out << "GET course";
    }
    return out;
  }
  // Of the last order sent: "title topic rank".
  QStringList orderSent() const {
    const QMap<QString, QString> titles{{alpha, "Alpha"}, {beta, "Beta"}, {gamma, "Gamma"}, {draft, "Delta"}};
    QStringList out;
    for (const auto &r : podRequests())
      if (r.method == "PUT" && r.path == podPath("/courses/C1/posts")) {
        out.clear();
        for (const auto &entry : jsonOf(r.body).toList()) {
          const auto e = entry.toMap();
          out << QStringLiteral("%1 %2 %3").arg(titles.value(e["externalId"].toString()),
                                                topicIDs.key(e["ownerExternalId"].toString()), e["rank"].toString());
        }
      }
    return out;
  }
  QStringList studentPosts() {
    return studentValues<EDPost>([](const EDPost &p) {
      return QStringLiteral("%1 %2 %3").arg(p.title(), p.topic() ? p.topic()->name() : QString()).arg(p.rankForTopic());
    });
  }

  std::unique_ptr<LaunchedScreens> screens;
  QMap<QString, QString> topicIDs;
  QString alpha, beta, gamma, draft;
  EDPostReorderViewControllerPtr screen;
  std::shared_ptr<EDPostReorderTest_Owner> owner;
  UIBarButtonItemPtr done;
  UIWindowPtr window;
  UIEventGenerator gen{nullptr};
};

} // namespace

// Published posts: a placeholder first in every top-level topic (50 points alone, else none);
// Gamma dragged onto the empty topic's placeholder lands at its row 1, Beta removed after the
// sheet; nothing is sent until Done, which sends the order shown, the removal and the refetch,
// one after another under the cover, then tells the owner. The student's next sync sees both.
TEST_F(EDPostReorderTest, DoneSendsTheShownOrderTheRemovalAndTheRefetch) {
  writeCourse();
  show(1, true);
  EXPECT_EQ(rows(), "- Alpha Beta | - Gamma | -");
  EXPECT_TRUE(screen->tableView()->isEditing());
  EXPECT_EQ(height(0, 0), 0);
  EXPECT_EQ(height(2, 0), 50);
  EXPECT_FALSE(cell(2, 0)->emptySectionLabel()->isHidden());
  EXPECT_TRUE(cell(0, 0)->emptySectionLabel()->isHidden());
  EXPECT_FALSE(cell(0, 0)->reorderControl());
  EXPECT_TRUE(cell(0, 1)->reorderControl());
  EXPECT_EQ(bordersShown(), (QStringList{"0.1"}));

  const CGRect plants = screen->tableView()->convertRectToView(
      screen->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 2)), nullptr);
  dragRow(1, 1, CGPointMake(0, CGRectGetMidY(plants)));
  EXPECT_EQ(rows(), "- Alpha Beta | - | - Gamma");
  EXPECT_EQ(height(1, 0), 50);
  EXPECT_EQ(height(2, 0), 0);
  EXPECT_FALSE(cell(1, 0)->emptySectionLabel()->isHidden());
  removeRow(0, 2);
  EXPECT_EQ(rows(), "- Alpha | - | - Gamma");
  EXPECT_EQ(bordersShown(), QStringList{});
  EXPECT_TRUE(podRequests().empty());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("teacher-post-reorder"), QStringLiteral("teacher")));

  tapDone();
  EXPECT_FALSE(done->isEnabled());
  EXPECT_EQ(screen->disabledView()->superview(), screen->view());
  EXPECT_EQ(owner->log, QStringList{"indicator Saving"});
  waitForSave();
  EXPECT_EQ(owner->log, (QStringList{"indicator Saving", "indicator off", "saved"}));
  EXPECT_TRUE(done->isEnabled());
  EXPECT_FALSE(screen->disabledView()->superview());
  EXPECT_EQ(chainSent(), (QStringList{"PUT order", "DELETE Beta", "GET course"}));
  EXPECT_EQ(orderSent(), (QStringList{"Alpha Cells 0", "Gamma Plants 0"}));
  EXPECT_TRUE(screen->deletedPosts().empty());

  settleStudentSync();
  EXPECT_EQ(studentPosts(), (QStringList{"Alpha Cells 0", "Delta Genes 1", "Gamma Plants 0"}));
}

// Two removals, the second refused: no refetch, nothing told, the screen usable with both rows
// still gone; Done again sends the order and only the removal left, then the refetch.
TEST_F(EDPostReorderTest, ARefusedRemovalStopsTheChainAndARetrySendsOnlyTheRest) {
  writeCourse();
  show(1, true);
  removeRow(0, 1);
  removeRow(0, 1);
  EXPECT_EQ(rows(), "- | - Gamma | -");
  EXPECT_EQ(height(0, 0), 50);
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE", podPath("/courses/C1/posts/" + beta),
                   teacherFault(TeacherErrorScenario::ServerError));
  tapDone();
  waitForSave();
  EXPECT_EQ(chainSent(), (QStringList{"PUT order", "DELETE Alpha", "DELETE Beta"}));
  EXPECT_EQ(owner->log, (QStringList{"indicator Saving", "indicator off"}));
  EXPECT_TRUE(done->isEnabled());
  EXPECT_FALSE(screen->disabledView()->superview());
  EXPECT_EQ(rows(), "- | - Gamma | -");
  ASSERT_EQ(screen->deletedPosts().size(), 1u);
  EXPECT_EQ(screen->deletedPosts()[0]->externalId(), beta);

  server->clearFaults();
  server->clearRequests();
  owner->log.clear();
  tapDone();
  waitForSave();
  EXPECT_EQ(chainSent(), (QStringList{"PUT order", "DELETE Beta", "GET course"}));
  EXPECT_EQ(owner->log.last(), "saved");
  settleStudentSync();
  EXPECT_EQ(studentPosts(), (QStringList{"Delta Genes 1", "Gamma Genes 0"}));
}

// A post already gone from the server (404 on its removal) counts as removed: the chain goes on,
// nothing is left to send again, and the screen saves.
TEST_F(EDPostReorderTest, AGoneRemovalCountsAsDone) {
  writeCourse();
  show(1, true);
  removeRow(0, 1);
  removeRow(0, 1);
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE", podPath("/courses/C1/posts/" + alpha),
                   teacherFault(TeacherErrorScenario::NotFound));
  tapDone();
  waitForSave();
  EXPECT_EQ(chainSent(), (QStringList{"PUT order", "DELETE Alpha", "DELETE Beta", "GET course"}));
  EXPECT_EQ(owner->log.last(), "saved");
  EXPECT_TRUE(screen->deletedPosts().empty());
}

// Drafts: no handles, no placeholders, no order sent; a removal and the refetch only.
TEST_F(EDPostReorderTest, TheDraftsListOnlyRemoves) {
  writeCourse();
  show(2, false);
  EXPECT_EQ(rows(), "Delta");
  EXPECT_FALSE(screen->tableView()->isEditing());
  EXPECT_FALSE(cell(0, 0)->reorderControl());
  EXPECT_FALSE(cell(0, 0)->deleteButton()->isHidden());
  removeRow(0, 0);
  EXPECT_EQ(rows(), "");
  tapDone();
  waitForSave();
  EXPECT_EQ(chainSent(), (QStringList{"DELETE Delta", "GET course"}));
  EXPECT_EQ(owner->log.last(), "saved");
}

// The rows' texts by kind of post, and heights that count a title only when it is not blank.
TEST_F(EDPostReorderTest, RowTextsAndHeights) {
  const auto post = [](const char *title, const char *message, bool published, const char *topicID = "T1") {
    auto p = std::make_shared<EDTeacherPost>();
    p->setTitle(QString::fromUtf8(title));
    p->setMessage(QString::fromUtf8(message));
    p->setTopic(QLatin1String(topicID));
    p->setCourse(QStringLiteral("C1"));
    p->setModifyDate(NSDate::dateWithTimeIntervalSince1970(1357725600));
    if (published) p->setPublishDate(NSDate::dateWithTimeIntervalSince1970(1357812000));
    return p;
  };
  const QString announce = EDPost::announcementTopicIDForCourseID(QStringLiteral("C1"));
  struct Case {
    EDTeacherPostPtr post;
    const char *detail;
  };
  const Case cases[] = {
      {post("A", "<p>Bring boots.</p>", true), "Jan 10, 2013, 10:00 AM - Bring boots."},
      {post("A", "", true), "Jan 10, 2013, 10:00 AM"},
      {post("A", "<p>Hello</p>", true, announce.toUtf8().constData()), "Announcement - Jan 10, 2013, 10:00 AM - Hello"},
      {post("A", "<p>Soon</p>", false), "Draft - Jan 9, 2013, 10:00 AM - Soon"},
      {post("A", "", false), "Draft - Jan 9, 2013, 10:00 AM"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(EDPostReorderCell::attributedDetailStringForPost(c.post)->string(), QString::fromUtf8(c.detail));
  }
  const auto titled = post("Field trip", "", true), blank = post(" \n ", "", true);
  EXPECT_FALSE(EDPostReorderCell::attributedTitleStringForPost(blank));
  EXPECT_TRUE(EDPostReorderCell::attributedTitleStringForPost(titled));
  const CGFloat withTitle = EDPostReorderCell::heightForPost(titled, 700);
  const CGFloat without = EDPostReorderCell::heightForPost(blank, 700);
  EXPECT_EQ(withTitle - without, 22);
  EXPECT_EQ(without, 42 + 21);
}

// A row's height is that of its texts as they are now, at the width asked: heights already found
// for other texts, other widths or the same post before it changed are never given back.
TEST_F(EDPostReorderTest, ARowsHeightFollowsItsTextsAndWidth) {
  const auto post = [](const QString &title, const QString &message, bool published, const char *topicID = "T1") {
    auto p = std::make_shared<EDTeacherPost>();
    p->setTitle(title);
    p->setMessage(message);
    p->setTopic(QLatin1String(topicID));
    p->setCourse(QStringLiteral("C1"));
    p->setModifyDate(NSDate::dateWithTimeIntervalSince1970(1357725600));
    if (published) p->setPublishDate(NSDate::dateWithTimeIntervalSince1970(1357812000));
    return p;
  };
  const QString longText = QStringLiteral("Bring boots, a coat and a packed lunch for the walk along the cliffs ").repeated(3);
  const NSStringDrawingOptions options = NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine;
  // The height measured from the row's texts afresh.
  const auto measured = [&](const EDTeacherPostPtr &p, CGFloat width) {
    const CGFloat W = width - EDPostReorderCell::kTextX - EDPostReorderCell::kTrailing;
    const NSAttributedStringPtr title = EDPostReorderCell::attributedTitleStringForPost(p);
    return (title ? ED::measuredHeightOfText(*title, {W, std::numeric_limits<CGFloat>::max()}, options) : 0) + 42 +
           ED::measuredHeightOfText(*EDPostReorderCell::attributedDetailStringForPost(p), {W, 63}, options);
  };
  const QString announce = EDPost::announcementTopicIDForCourseID(QStringLiteral("C1"));
  const std::vector<EDTeacherPostPtr> posts{
      post(QStringLiteral("Field trip"), QStringLiteral("<p>Soon</p>"), true),
      post(longText, QStringLiteral("<p>Soon</p>"), true),
      post(QStringLiteral("Field trip"), QStringLiteral("<p>") + longText + QStringLiteral("</p>"), true),
      post(QStringLiteral("Field trip"), QStringLiteral("<p>Soon</p>"), false),
      post(QStringLiteral("Field trip"), QStringLiteral("<p>Soon</p>"), true, announce.toUtf8().constData()),
      post(QStringLiteral(" \n "), QString(), true),
  };
  std::set<CGFloat> heights;
  for (int round = 0; round < 2; ++round)
    for (const CGFloat width : {700.0, 320.0})
      for (const EDTeacherPostPtr &p : posts) {
        SCOPED_TRACE(p->title().left(12).toStdString() + " at " + std::to_string(width));
        EXPECT_EQ(EDPostReorderCell::heightForPost(p, width), measured(p, width));
        heights.insert(EDPostReorderCell::heightForPost(p, width));
      }
  // The cases differ: long titles wrap, long details stop at three lines.
  EXPECT_GE(heights.size(), 4u);
  // A post whose texts change is measured again.
  const EDTeacherPostPtr changing = post(QStringLiteral("Field trip"), QStringLiteral("<p>Soon</p>"), true);
  const CGFloat before = EDPostReorderCell::heightForPost(changing, 320);
  changing->setTitle(longText);
  EXPECT_GT(EDPostReorderCell::heightForPost(changing, 320), before);
  EXPECT_EQ(EDPostReorderCell::heightForPost(changing, 320), measured(changing, 320));
  changing->setMessage(QStringLiteral("<p>") + longText + QStringLiteral("</p>"));
  EXPECT_EQ(EDPostReorderCell::heightForPost(changing, 320), measured(changing, 320));
  changing->setTitle(QString());
  EXPECT_EQ(EDPostReorderCell::heightForPost(changing, 320), measured(changing, 320));
}

// The launch's installer makes this screen for the Posts tab's list edit, Done wired to it.
TEST_F(EDPostReorderTest, ThePostsTabsEditOpensThisScreen) {
  writeCourse();
  const auto tab = EDTeacherPostsViewController::initForTeacher();
  tab->view();
  tab->currentCourseDidUpdate();
  processEvents();
  tab->didTapEdit(nullptr);
  const auto made = std::dynamic_pointer_cast<EDPostReorderViewController>(tab->postReorderViewController());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->publishedState(), 1);
  EXPECT_TRUE(made->allowReorder());
  EXPECT_EQ(made->doneBarButtonItem(), tab->doneBarButtonItem());
  EXPECT_EQ(tab->doneBarButtonItem()->target(), made);
  made->delegate()->addActivityIndicatorWithTitle(QStringLiteral("Saving"));
  EXPECT_FALSE(tab->cancelBarButtonItem()->isEnabled());
  made->delegate()->removeActivityIndicator();
  made->delegate()->postReorderViewControllerDidSave(made.get());
  EXPECT_EQ(tab->editMode(), 1);
}

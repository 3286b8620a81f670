// The teacher's Posts tab refreshed after a refetch of a course of 500 posts (4 assignments each,
// 50 topics) on the tablet: the full course's JSON parsed and mapped, handed to the session, the
// tab's course adapter made, its panes (posts, assignments, calendar) reloaded and laid out, and
// the list's reorder screen made over the new course with every row's height; against parsing the
// same JSON with Qt and sorting the posts and their assignments by the same keys in plain structs,
// in the same run. Goal: at most 3 times the baseline.

#include "BenchDevice.h"

#include "Controllers/Teacher/Posts/EDPostReorderViewController.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"
#include "Device/QVDevice.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSTimeZone.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
// This makes 2000 assignments in total and 10 posts for each topic.
constexpr int kPosts = 500, kAssignments = 4, kTopics = 50;

// Handles what is already queued and returns without waiting for later work, so it adds no idle
// time to the timed pass.
void TeacherPostsRefreshBench_settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Counts 28 days to a month, so no month length matters: day 299 gives month 1 + 10 and day 1 +
// 19, which is 2014-11-20. Days 0 to 335 stay within the year, and callers pass at most 299. The
// zero padding gives every date the same width, so comparing dates as text also puts them in time
// order, which the baseline's sort relies on.
QString TeacherPostsRefreshBench_date(int day, int hour) {
  return QStringLiteral("2014-%1-%2T%3:00:00.000 +0000")
      .arg(1 + day / 28, 2, 10, QChar('0'))
      .arg(1 + day % 28, 2, 10, QChar('0'))
      .arg(hour, 2, 10, QChar('0'));
}

// A course as the web API's full-course answer carries it: every tenth post a draft, the
// assignments due over the term.
QByteArray TeacherPostsRefreshBench_courseJSON() {
  // Ranks run against the array order: t0 has rank 50 and t49 has rank 1. The topics therefore
  // arrive in reverse, and sorting by rank has real work to do.
  QVariantList topics;
  for (int t = 0; t < kTopics; ++t)
    topics.append(QVariantMap{{QStringLiteral("externalId"), QStringLiteral("t%1").arg(t)},
                              {QStringLiteral("name"), QStringLiteral("Week %1").arg(t + 1)},
                              {QStringLiteral("indentationLevel"), 0},
                              {QStringLiteral("rank"), kTopics - t}});
  QVariantList posts;
  for (int p = 0; p < kPosts; ++p) {
    const QString id = QStringLiteral("p%1").arg(p);
    QVariantList activities;
    // Due dates wrap after 300 days: for post 298, assignment 3 falls on (298 + 3) % 300 = 1,
    // which is 2014-01-02, before its siblings.
    for (int a = 0; a < kAssignments; ++a)
      activities.append(QVariantMap{{QStringLiteral("externalId"), QStringLiteral("a%1-%2").arg(p).arg(a)},
                                    {QStringLiteral("post"), id},
                                    {QStringLiteral("title"), QStringLiteral("Assignment %1").arg(a + 1)},
                                    {QStringLiteral("message"), QStringLiteral("Read pages %1 to %2").arg(a * 10).arg(a * 10 + 9)},
                                    {QStringLiteral("rank"), a},
                                    {QStringLiteral("dueDate"), TeacherPostsRefreshBench_date((p + a) % 300, 17)}});
    // Neighbouring posts go to different topics, so the array is not in topic order: posts 0, 50
    // and 100 are ranks 0, 1 and 2 of t0. Drafts are the posts whose number ends in 9, 50 of the
    // 500. Because 50 topics is a multiple of 10, they fill t9, t19, t29, t39 and t49 completely,
    // and the other topics hold published posts alone.
    posts.append(QVariantMap{{QStringLiteral("externalId"), id},
                             {QStringLiteral("title"), QStringLiteral("Post %1 on the week's reading").arg(p)},
                             {QStringLiteral("message"), QStringLiteral("<p>A paragraph for post %1.</p>").arg(p)},
                             {QStringLiteral("course"), QStringLiteral("T1")},
                             {QStringLiteral("topic"), QStringLiteral("t%1").arg(p % kTopics)},
                             {QStringLiteral("rankForTopic"), p / kTopics},
                             {QStringLiteral("postState"), p % 10 == 9 ? QStringLiteral("DRAFT") : QStringLiteral("PUBLISHED")},
                             {QStringLiteral("publishDate"), TeacherPostsRefreshBench_date(p % 300, 9)},
                             {QStringLiteral("modifyDate"), TeacherPostsRefreshBench_date(p % 300, 8)},
                             {QStringLiteral("activities"), activities}});
  }
  return NSJSONSerialization::dataWithJSONObject(QVariantMap{{QStringLiteral("externalId"), QStringLiteral("T1")},
                                                              {QStringLiteral("longName"), QStringLiteral("Optics")},
                                                              {QStringLiteral("shortName"), QStringLiteral("OPT")},
                                                              {QStringLiteral("inSession"), true},
                                                              {QStringLiteral("versionValue"), 1},
                                                              {QStringLiteral("topics"), topics},
                                                              {QStringLiteral("posts"), posts}});
}

// The topic's rank is copied into the post so that comparing two posts needs no hash lookup.
struct TeacherPostsRefreshBench_Post {
  QString id, topic, title, publishDate;
  int topicRank = 0, rankForTopic = 0;
  bool published = false;
};
// The post pointer does not own its target; it points into the baseline's vector of posts.
struct TeacherPostsRefreshBench_Assignment {
  const TeacherPostsRefreshBench_Post *post = nullptr;
  QString id, dueDate;
  int order = 0;
};

// The baseline: Qt's parse, plain structs, the posts and assignments in topic order.
std::size_t TeacherPostsRefreshBench_bare(const QByteArray &json) {
  const QJsonObject course = QJsonDocument::fromJson(json).object();
  QHash<QString, int> topicRanks;
  for (const QJsonValue &topic : course.value(QStringLiteral("topics")).toArray()) {
    const QJsonObject t = topic.toObject();
    topicRanks.insert(t.value(QStringLiteral("externalId")).toString(), t.value(QStringLiteral("rank")).toInt());
  }
  const QJsonArray postsJSON = course.value(QStringLiteral("posts")).toArray();
  std::vector<TeacherPostsRefreshBench_Post> posts;
  posts.reserve(postsJSON.size());
  for (const QJsonValue &value : postsJSON) {
    const QJsonObject p = value.toObject();
    TeacherPostsRefreshBench_Post post;
    post.id = p.value(QStringLiteral("externalId")).toString();
    post.topic = p.value(QStringLiteral("topic")).toString();
    post.title = p.value(QStringLiteral("title")).toString();
    post.publishDate = p.value(QStringLiteral("publishDate")).toString();
    // A topic id missing from the hash yields rank 0, which would sort ahead of the generated
    // ranks 1 to 50.
    post.topicRank = topicRanks.value(post.topic);
    post.rankForTopic = p.value(QStringLiteral("rankForTopic")).toInt();
    post.published = p.value(QStringLiteral("postState")).toString() == QStringLiteral("PUBLISHED");
    posts.push_back(std::move(post));
  }
  // Compares key by key and stops at the first difference. In the generated course topic and
  // rankForTopic together are unique, so the date and title never decide: post 49 (topic rank 1,
  // rank 0) comes first and post 99 (topic rank 1, rank 1) second.
  const auto before = [](const TeacherPostsRefreshBench_Post &a, const TeacherPostsRefreshBench_Post &b) {
    return std::tie(a.topicRank, a.topic, a.rankForTopic, a.publishDate, a.title) <
           std::tie(b.topicRank, b.topic, b.rankForTopic, b.publishDate, b.title);
  };
  std::stable_sort(posts.begin(), posts.end(), before);
  // The entries keep addresses of elements in posts, so posts must not grow or be reordered from
  // here on.
  std::vector<TeacherPostsRefreshBench_Assignment> assignments;
  assignments.reserve(posts.size() * kAssignments);
  for (int i = 0; i < int(posts.size()); ++i)
    for (const QJsonValue &value : postsJSON.at(i).toObject().value(QStringLiteral("activities")).toArray()) {
      const QJsonObject a = value.toObject();
      assignments.push_back({&posts[std::size_t(i)], a.value(QStringLiteral("externalId")).toString(),
                             a.value(QStringLiteral("dueDate")).toString(), a.value(QStringLiteral("rank")).toInt()});
    }
  std::stable_sort(assignments.begin(), assignments.end(),
                   [&](const TeacherPostsRefreshBench_Assignment &a, const TeacherPostsRefreshBench_Assignment &b) {
                     // Assignments of different posts follow the order of their posts; the
                     // assignment's own rank counts within one post alone.
                     if (a.post != b.post) return before(*a.post, *b.post);
                     return a.order < b.order;
                   });
  return posts.size() + assignments.size();
}

// Each pass times the refresh and then the baseline on the same bytes, so both meet similar
// machine conditions. The tab and the reorder screen are opened once before the loop, which keeps
// first-use costs out of the refresh figure.
void BM_TeacherPostsTabRefresh(benchmark::State &state) {
  lumora::bench::ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  QTemporaryDir dir;
  platform::setDataDirectory(dir.path());
  NSClock::useVirtualClock(416000000);
  // A fixed locale and time zone keep date text and day boundaries from depending on the host's
  // settings; both are reset at the end.
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
  LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
  const auto session = LMRQXSession::sharedInstance();
  const QByteArray json = TeacherPostsRefreshBench_courseJSON();
  // Parses and maps the bytes again on every call, so each pass pays for a new course object as a
  // real refetch would.
  const auto refetched = [&] {
    return session->objectMapper()->newObjectFromJSONObject<LMRCourse>(NSJSONSerialization::JSONObjectWithData(json).toMap());
  };
  session->teacherSessionData()->setCurrentFullCourse(refetched());
  {
    // The controllers and the window live in this inner block, so these handles are released
    // before the shared session is cleared below.
    const auto tab = EDTeacherPostsViewController::initForTeacher();
    const auto tabs = std::make_shared<UITabBarController>();
    // The blank controller takes the first place, and the posts tab is selected once the window is
    // visible and turned to landscape.
    tabs->setViewControllers({std::make_shared<UIViewController>(), tab});
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
    tabs->setSelectedViewController(tab);
    window->layoutIfNeeded();
    // The same update, settle and layout steps as in the timed loop, run once untimed.
    tab->currentCourseDidUpdate();
    TeacherPostsRefreshBench_settle();
    window->layoutIfNeeded();
    // The reorder screen shown once too, as the tab was: a refresh follows screens already shown, and
    // its rows' first measuring is the screen's first opening, reported on its own.
    double firstReorder = 0;
    {
      const auto t0 = Clock::now();
      const auto reorder = EDPostReorderViewController::initWithPublishedState(1, true);
      // This screen is put in no window, so its frame is set by hand and the layout is asked for
      // directly.
      reorder->view()->setFrame(CGRectMake(0, 0, 704, 704));
      reorder->view()->layoutIfNeeded();
      firstReorder = std::chrono::duration<double>(Clock::now() - t0).count();
    }

    double ours = 0, bare = 0;
    std::size_t rows = 0, bareRows = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      // The session must hold the new course before the tab is told about the update.
      session->teacherSessionData()->setCurrentFullCourse(refetched());
      tab->currentCourseDidUpdate();
      // Work the update posted is handled inside the timed span; without this it would slip into
      // the baseline's time or the next pass.
      TeacherPostsRefreshBench_settle();
      window->layoutIfNeeded();
      const auto reorder = EDPostReorderViewController::initWithPublishedState(1, true);
      reorder->view()->setFrame(CGRectMake(0, 0, 704, 704));
      reorder->view()->layoutIfNeeded();
      // Starts again in each pass, so the reorder_rows counter shows one screen's rows, not the
      // sum over ten passes.
      rows = 0;
      const auto &table = reorder->tableView();
      // The table asked every row's height as it loaded.
      for (NSInteger s = 0; s < table->numberOfSections(); ++s)
        rows += std::size_t(table->numberOfRowsInSection(s));
      // The reorder screen is still alive here and is released at the end of the pass, after t2,
      // so its teardown counts towards neither side.
      const auto t1 = Clock::now();
      bareRows = TeacherPostsRefreshBench_bare(json);
      const auto t2 = Clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      bare += std::chrono::duration<double>(t2 - t1).count();
      benchmark::DoNotOptimize(bareRows);
    }
    // Guards against timing an empty or stale tab: the run is marked as failed unless the tab's
    // course holds all 500 posts.
    if (!tab->teacherCourseObject() || tab->teacherCourseObject()->postsSet().size() != std::size_t(kPosts))
      state.SkipWithError("the tab holds another course");
    // The sums are in seconds, so 0.5 s over 10 passes is reported as 50 ms.
    state.counters["refresh_ms"] = ours * 1000 / double(state.iterations());
    state.counters["bare_parse_sort_ms"] = bare * 1000 / double(state.iterations());
    // Divides the summed times, so a slow pass weighs by its length, unlike in a mean of per-pass
    // ratios. Zero stands for a baseline too short to measure.
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
    state.counters["reorder_rows"] = double(rows);
    state.counters["first_reorder_open_ms"] = firstReorder * 1000;
    // The window drops its controllers first, and the events this posts are handled while tab and
    // tabs are still held here.
    window->setRootViewController(nullptr);
    TeacherPostsRefreshBench_settle();
  }
  LMRQXSession::setSharedInstance(nullptr);
  TeacherPostsRefreshBench_settle();
  NSLocale::setCurrentLocale(nullptr);
  NSTimeZone::setDefaultTimeZone(nullptr);
  NSClock::useRealClock();
  QV::testing::resetDeviceAnswers();
}
// The benchmark's own time covers refresh and baseline together, as both run inside the loop; the
// separate figures are in the counters. The pass count is fixed at 10.
BENCHMARK(BM_TeacherPostsTabRefresh)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

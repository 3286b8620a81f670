// The post summary view, its cell and the converted-message cache, over the posts scenario's
// course synced by the library: the date line's marks, the discussion summary, row heights by form
// and idiom, the two layouts, the cell's margins and reuse, and pictures of post rows.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "PostsScenarioFixture.h"
#include "PostsThemeIdiom.h"

#include "Controllers/Posts/EDAttributedPostMessageCache.h"
#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDPostView.h"
#include "Controllers/Teacher/EDTeacherPost.h"

#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"

#include "CoreData/NSEntityDescription.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIColor.h"

using namespace lumora::test;

namespace {

QString colourText(const QVariant &value) {
  const auto colour = value.value<UIColorPtr>();
  if (!colour) return QStringLiteral("none");
  CGFloat r, g, b, a;
  colour->getRed(&r, &g, &b, &a);
  return QStringLiteral("%1,%2,%3").arg(qRound(r * 255)).arg(qRound(g * 255)).arg(qRound(b * 255));
}

// "text[colour]" for each run of one colour.
QString colouredRuns(const NSAttributedStringPtr &text) {
  if (!text) return QStringLiteral("nil");
  QStringList runs;
  text->enumerateAttributeInRange(NSForegroundColorAttributeName, NSMakeRange(0, text->length()), 0,
                                  [&](const QVariant &value, NSRange range, bool *) {
                                    runs << text->string().mid(qsizetype(range.location), qsizetype(range.length)) +
                                                "[" + colourText(value) + "]";
                                  });
  return runs.join(QString());
}

std::string str(const QString &text) { return text.toStdString(); }

} // namespace

class EDPostViewTest : public PostsScenarioTest {
protected:
  void TearDown() override {
    EDRootViewController::setSharedInstance(nullptr);
    PostsScenarioTest::TearDown();
  }
  void switchTo(const QString &device) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
  }
  // An unpublished teacher post saved at the moment given.
  PostsThemeIdiom themeIdiom;

  static std::shared_ptr<EDTeacherPost> draft(const QString &title, std::optional<NSDate> modified) {
    auto web = std::make_shared<LMRPost>();
    web->setTitle(title);
    web->setPostState(QStringLiteral("DRAFT"));
    if (modified) web->setModifyDate(*modified);
    return EDTeacherPost::initWithPost(web);
  }
};

// The date line: the publish time, the announcement format, and the teacher's orange "Draft".
TEST_F(EDPostViewTest, DateLineMarks) {
  const auto p1 = post(QStringLiteral("c1-p1"));
  EXPECT_FALSE(EDPostView::displayDraftView(p1));
  EXPECT_EQ(str(colouredRuns(EDPostView::attributedDateWithPost(p1))), "Dec 29, 2014, 12:00 PM[115,115,115]");
  // The date keeps the message's exact 23-point line.
  const auto style = EDPostView::attributedDateWithPost(p1)->attributeAtIndex(NSParagraphStyleAttributeName, 0)
                         .value<NSParagraphStylePtr>();
  ASSERT_TRUE(style);
  EXPECT_EQ(style->maximumLineHeight(), 23);

  auto announcement = NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName,
                                                                                     library->libraryMoc());
  announcement->setTopicID(QStringLiteral("OU_ANNOUNCE_c1"));
  const auto p5 = post(QStringLiteral("c1-p5"));
  p5->setRootTopic(announcement);
  ASSERT_TRUE(p5->isAnnouncement());
  EXPECT_EQ(str(EDPostView::attributedDateWithPost(p5)->string()), "Announcement - Dec 28, 2020, 12:00 PM");
  EXPECT_EQ(EDPostView::attributedTopicWithPost(p5)->string(), QStringLiteral("Announcements"));

  const auto saved = draft(QStringLiteral("Next week"), NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart));
  EXPECT_TRUE(EDPostView::displayDraftView(saved));
  EXPECT_EQ(str(colouredRuns(EDPostView::attributedDateWithPost(saved))), "Draft[255,102,0] - Today, 12:00 PM[115,115,115]");
  // Never saved: not shown as a draft.
  EXPECT_FALSE(EDPostView::displayDraftView(draft(QStringLiteral("Unsaved"), std::nullopt)));
}

// The summary strip's text by count, updated count and latest time.
TEST_F(EDPostViewTest, DiscussionSummaryTexts) {
  switchTo(QStringLiteral("tablet"));
  const NSDate t = NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart - 3 * 86400);
  const QString time = QStringLiteral("Feb 27, 2014, 12:00 PM");
  struct Case {
    NSUInteger count, updated;
    bool withTime;
    QString runs;
  };
  for (const Case &c : {Case{3, 0, false, "3[102,102,102]"}, Case{0, 0, true, "nil"}, Case{0, 2, false, "nil"},
                        Case{3, 0, true, "3 - " + time + "[102,102,102]"},
                        Case{3, 1, true, "3 - [102,102,102]1 new[0,122,252] - " + time + "[102,102,102]"},
                        Case{1200, 12, true, "1,200 - [102,102,102]12 new[0,122,252] - " + time + "[102,102,102]"}}) {
    SCOPED_TRACE(c.runs.toStdString());
    EXPECT_EQ(str(colouredRuns(EDPostView::discussionSummaryAttributedString(
                  c.count, c.updated, c.withTime ? std::optional<NSDate>(t) : std::nullopt))),
              str(c.runs));
  }
}

// Heights come from the post alone: the detailed form by idiom and session, titles at most two
// lines, the strip's 44 points with discussions.
TEST_F(EDPostViewTest, RowHeightsByFormAndIdiom) {
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  const auto p1 = post(QStringLiteral("c1-p1"));
  const auto p2 = post(QStringLiteral("c1-p2"));
  ASSERT_GT(p2->discussionsCount(), 0u);
  ASSERT_EQ(p1->discussionsCount(), 0u);
  const auto c1 = course();

  switchTo(QStringLiteral("phone"));
  const CGFloat phoneIn = EDPostView::heightForDetailedPost(p1, 320, false);
  c1->setInSession(false);
  EXPECT_EQ(EDPostView::heightForDetailedPost(p1, 320, false), std::ceil(phoneIn - 2.5));
  c1->setInSession(true);

  switchTo(QStringLiteral("tablet"));
  const CGFloat padIn = EDPostView::heightForDetailedPost(p1, 600, false);
  c1->setInSession(false);
  EXPECT_EQ(EDPostView::heightForDetailedPost(p1, 600, false), std::floor(padIn - 1.5));
  c1->setInSession(true);

  // Same texts, with discussions: 44 more.
  p2->setTitle(p1->title());
  p2->setPlainTextMessage(p1->plainTextMessage());
  p2->setPublishTime(p1->publishTime());
  EXPECT_EQ(EDPostView::heightForDetailedPost(p2, 600, false), padIn + 44);
  // A topic line adds its height.
  EXPECT_GT(EDPostView::heightForDetailedPost(p1, 600, true), padIn);

  // However long the title, the standard form gives it two 20-point lines.
  const CGFloat oneLine = EDPostView::heightForNonDetailedPost(p1, 320);
  p1->setTitle(QString(QStringLiteral("A very long title that wraps ")).repeated(12));
  EXPECT_EQ(EDPostView::heightForNonDetailedPost(p1, 320), oneLine + 20);
  EXPECT_EQ(EDPostCell::heightForPost(p1, 362, false, false), EDPostView::heightForNonDetailedPost(p1, 320));
}

// The detailed form places its title and message at the heights the rows measure for them, which
// must be the labels' own fit with their line limits: a table of texts (one line, wrapping, past
// the limit, broken lines) on both devices. A text changed to one of the same length that wraps
// differently takes its own height, never the last text's.
TEST_F(EDPostViewTest, DetailedTitleAndMessageTakeTheLabelsOwnFit) {
  const auto p1 = post(QStringLiteral("c1-p1"));
  const QString narrow = QString(40, u'i'), wide = QString(40, u'W');
  const struct {
    const char *name;
    QString title, message;
  } cases[] = {
      {"one line each", QStringLiteral("Lab safety"), QStringLiteral("Bring goggles.")},
      {"wrapping", QString(QStringLiteral("Optics and the eye ")).repeated(4),
       QString(QStringLiteral("Read the chapter on lenses before the lab. ")).repeated(3)},
      {"past the line limits", QString(QStringLiteral("A very long title that wraps ")).repeated(12),
       QString(QStringLiteral("Every paragraph of the message goes on and on. ")).repeated(20)},
      {"broken lines", QStringLiteral("First\nSecond\nThird"), QStringLiteral("One\nTwo\nThree\nFour")},
      {"narrow letters", narrow, narrow},
      {"wide letters of the same length", wide, wide},
  };
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    switchTo(QString::fromLatin1(device));
    const CGFloat width = QVDeviceIsPadIdiom() ? 600 : 320;
    auto cell = EDTableViewCell::make<EDPostCell>();
    cell->setIsDetailed(true);
    cell->setFrame(CGRectMake(0, 0, width, 300));
    std::vector<CGFloat> titleHeights;
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      p1->setTitle(c.title);
      p1->setPlainTextMessage(c.message);
      cell->prepareForReuse();
      cell->setData(EDPostCellData::cellDataWithPost(p1));
      cell->layoutIfNeeded();
      const auto view = cell->postView();
      for (const UILabelPtr &label : {UILabelPtr(view->titleLabel()), UILabelPtr(view->messageLabel())}) {
        const CGRect frame = label->frame();
        EXPECT_EQ(frame.size.height, label->sizeThatFits(CGSizeMake(frame.size.width, CGFLOAT_MAX)).height)
            << str(label->text());
      }
      titleHeights.push_back(view->titleLabel()->frame().size.height);
    }
    // The last two, laid out one after the other: one line, then two.
    EXPECT_EQ(titleHeights.end()[-2], 26);
    EXPECT_EQ(titleHeights.end()[-1], 52);
  }
}

// The standard form's bottom row: unread dot, counters from the left margin, the course name
// never left of the middle.
TEST_F(EDPostViewTest, StandardLayout) {
  switchTo(QStringLiteral("phone"));
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  const auto p1 = post(QStringLiteral("c1-p1"));
  const auto p3 = post(QStringLiteral("c1-p3"));
  const auto p8 = post(QStringLiteral("c1-p8"));
  p3->setRead(true);
  // c1-p3 has its assignment and a discussion; c1-p8 neither.
  auto cell = EDTableViewCell::make<EDPostCell>();
  cell->setIsDetailed(false);
  cell->setFrame(CGRectMake(0, 0, 320, EDPostCell::heightForPost(p1, 320, false, false)));
  cell->setData(EDPostCellData::cellDataWithPost(p1));
  cell->layoutIfNeeded();
  const auto view = cell->postView();
  EXPECT_EQ(view->leftMargin(), 41);
  EXPECT_EQ(view->rightMargin(), 11);
  EXPECT_FALSE(view->unreadImage()->isHidden());
  const CGRect dot = view->unreadImage()->frame();
  EXPECT_NEAR(CGRectGetMidX(dot), 41 / 2.0, 0.5);
  EXPECT_NEAR(CGRectGetMidY(dot), CGRectGetMidY(view->titleLabel()->frame()), 0.5);
  EXPECT_FALSE(view->assignmentImage()->isHidden());
  EXPECT_EQ(view->assignmentLabel()->text(), QStringLiteral("2"));
  EXPECT_EQ(view->assignmentImage()->frame().origin.x, 41);
  EXPECT_TRUE(view->discussionCountIconImageView()->isHidden());
  EXPECT_EQ(view->courseNameLabel()->text(), QStringLiteral("OPT101"));
  EXPECT_EQ(CGRectGetMaxX(view->courseNameLabel()->frame()), view->authorImage()->frame().origin.x - 7);
  EXPECT_EQ(view->authorImage()->frame().size, CGSizeMake(28, 28));
  EXPECT_EQ(view->sizeThatFits(CGSizeZero).height, CGRectGetMaxY(view->authorImage()->frame()) + 7);

  cell->setData(EDPostCellData::cellDataWithPost(p3));
  cell->layoutIfNeeded();
  EXPECT_TRUE(view->unreadImage()->isHidden());
  EXPECT_EQ(view->discussionCountLabel()->text(), QStringLiteral("1"));
  EXPECT_GT(view->discussionCountIconImageView()->frame().origin.x, CGRectGetMaxX(view->assignmentLabel()->frame()));

  p8->setTitle(QStringLiteral("Early notes"));
  cell->setData(EDPostCellData::cellDataWithPost(p8));
  cell->layoutIfNeeded();
  EXPECT_TRUE(view->assignmentImage()->isHidden());
  EXPECT_TRUE(view->discussionCountIconImageView()->isHidden());

  // A long course name starts at the middle and ends 7 points before the picture.
  course()->setShortName(QStringLiteral("Introduction to geometric and physical optics"));
  cell->setData(EDPostCellData::cellDataWithPost(p8));
  cell->layoutIfNeeded();
  EXPECT_EQ(view->courseNameLabel()->frame().origin.x, 160);
  EXPECT_EQ(CGRectGetMaxX(view->courseNameLabel()->frame()), view->authorImage()->frame().origin.x - 7);
}

// The detailed cell: margins by idiom, the widgets in order under the text, a widget under an
// expanded one with a material loses its border, and reuse empties the view.
TEST_F(EDPostViewTest, DetailedCellMarginsWidgetsAndReuse) {
  const auto p2 = post(QStringLiteral("c1-p2"));
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    switchTo(QString::fromLatin1(device));
    const bool tablet = QVDeviceIsPadIdiom();
    const CGFloat width = tablet ? 600 : 320;
    auto cell = EDTableViewCell::make<EDPostCell>();
    cell->setIsDetailed(true);
    cell->setShowsTopic(true);
    cell->setFrame(CGRectMake(0, 0, width, 300));
    cell->setData(EDPostCellData::cellDataWithPost(p2));
    cell->layoutIfNeeded();
    const auto view = cell->postView();
    EXPECT_TRUE(view->showsTopic());
    EXPECT_EQ(view->leftMargin(), 30);
    EXPECT_EQ(view->rightMargin(), tablet ? 30 : 0);
    ASSERT_EQ(view->assignmentWidgets().size(), 2u);
    // In their order: "Ray diagrams" (1), then "Refraction warm-up" (2).
    EXPECT_EQ(view->assignmentWidgets()[0]->titleLabel()->text(), QStringLiteral("Ray diagrams"));
    EXPECT_EQ(view->assignmentWidgets()[1]->index(), 1);
    const CGRect first = view->assignmentWidgets()[0]->frame();
    EXPECT_EQ(first.origin.x, tablet ? 24 : 0);
    EXPECT_EQ(first.origin.y, CGRectGetMaxY(view->messageLabel()->frame()) + 13);
    EXPECT_EQ(view->assignmentWidgets()[1]->frame().origin.y, CGRectGetMaxY(first));
    EXPECT_TRUE(view->topicLabel()->attributedText());
    EXPECT_FALSE(view->topicLabel()->isHidden());
    EXPECT_EQ(view->sizeThatFits(CGSizeZero).height, CGRectGetMaxY(view->assignmentWidgets()[1]->frame()));
    EXPECT_EQ(cell->sizeThatFits(CGSizeZero), view->contentSize());
    EXPECT_TRUE(view->assignmentWidgets()[1]->shouldShowTopBorder());

    cell->setHideCustomSeparator(true);
    cell->prepareForReuse();
    EXPECT_TRUE(view->assignmentWidgets().empty());
    EXPECT_FALSE(cell->hideCustomSeparator());
  }
}

// The message cache: keyed by the message itself, so two messages never share an entry; equal
// messages do; nothing is stored for a nil string or key; the 21st message evicts the oldest.
TEST_F(EDPostViewTest, MessageCache) {
  EDAttributedPostMessageCache cache;
  const auto text = [](const QString &s) { return std::make_shared<NSAttributedString>(s); };
  cache.setAttributedStringForKey(nullptr, QStringLiteral("<p>a</p>"));
  cache.setAttributedStringForKey(text(QStringLiteral("a")), QString());
  EXPECT_EQ(cache.attributedStringForKey(QStringLiteral("<p>a</p>")), nullptr);
  EXPECT_EQ(cache.attributedStringForKey(QString()), nullptr);

  // Two messages are two entries; an equal message finds the first.
  const QString one = QStringLiteral("<p>Aa</p>"), two = QStringLiteral("<p>BB</p>");
  cache.setAttributedStringForKey(text(QStringLiteral("first")), one);
  cache.setAttributedStringForKey(text(QStringLiteral("second")), two);
  EXPECT_EQ(cache.attributedStringForKey(one)->string(), QStringLiteral("first"));
  EXPECT_EQ(cache.attributedStringForKey(two)->string(), QStringLiteral("second"));
  EXPECT_EQ(cache.attributedStringForKey(QStringLiteral("<p>A") + QStringLiteral("a</p>"))->string(), QStringLiteral("first"));

  for (int i = 0; i < 20; ++i) cache.setAttributedStringForKey(text(QString::number(i)), "<p>" + QString::number(i) + "</p>");
  EXPECT_EQ(cache.attributedStringForKey(one), nullptr);
  EXPECT_EQ(cache.attributedStringForKey(QStringLiteral("<p>19</p>"))->string(), QStringLiteral("19"));
  EXPECT_EQ(EDAttributedPostMessageCache::sharedInstance(), EDAttributedPostMessageCache::sharedInstance());
}

// Pictures of post rows: the detailed row with its assignments and discussion summary on the
// tablet, and standard rows (an unread post, a teacher's draft) on the phone.
TEST_F(EDPostViewTest, PostRowPictures) {
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  const auto p2 = post(QStringLiteral("c1-p2"));
  const auto render = [](const EDPostCellPtr &cell) {
    cell->layoutIfNeeded();
    return CACompositor::renderImage(*cell->layer(), cell->bounds().size, 2);
  };

  switchTo(QStringLiteral("tablet"));
  auto detailed = EDTableViewCell::make<EDPostCell>();
  detailed->setIsDetailed(true);
  detailed->setShowsTopic(true);
  detailed->setFrame(CGRectMake(0, 0, 600, 300));
  detailed->setData(EDPostCellData::cellDataWithPost(p2));
  detailed->layoutIfNeeded();
  CGFloat height = EDPostCell::heightForPost(p2, 600, true, true);
  for (const auto &widget : detailed->postView()->assignmentWidgets()) height += widget->cachedHeight();
  detailed->setFrame(CGRectMake(0, 0, 600, height));
  EXPECT_EQ(detailed->postView()->contentSize().height, height);
  EXPECT_TRUE(matchesGolden(render(detailed), QStringLiteral("post-row-detailed-tablet"), QStringLiteral("posts")));

  switchTo(QStringLiteral("phone"));
  const auto saved = draft(QStringLiteral("Lab safety, revised"),
                           NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart - 600));
  for (const auto &[name, source] : std::vector<std::pair<QString, EDPostDataSourcePtr>>{
           {QStringLiteral("post-row-phone"), p2}, {QStringLiteral("post-row-draft-phone"), saved}}) {
    SCOPED_TRACE(name.toStdString());
    auto row = EDTableViewCell::make<EDPostCell>();
    row->setFrame(CGRectMake(0, 0, 320, EDPostCell::heightForPost(source, 320, false, false)));
    row->setData(EDPostCellData::cellDataWithPost(source));
    row->layoutIfNeeded();
    EXPECT_EQ(row->postView()->contentSize().height, row->bounds().size.height);
    EXPECT_TRUE(matchesGolden(render(row), name, QStringLiteral("posts")));
  }
}

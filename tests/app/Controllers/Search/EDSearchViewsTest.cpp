// The search header's two faces and the result cell's layout, over a small library: where the
// back button, the term and the field sit, the titles of each kind of hit, and the snippet.

#include "SearchLibraryTest.h"

#include "Controllers/Notes/EDNoteCellData.h"
#include "Controllers/Search/EDSearchResultCell.h"
#include "Controllers/Search/EDSearchScreens.h"
#include "Controllers/Search/EDSearchTableViewController.h"
#include "Controllers/Search/EDSearchView.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "UIKit/UIDeviceProfile.h"

using namespace lumora::test;

namespace {

class EDSearchViewsTest : public SearchLibraryTest {
protected:
  void SetUp() override {
    SearchLibraryTest::SetUp();
    EDSearchScreens::install();
  }
  void TearDown() override {
    EDSearchViewController::setMaker({});
    QV::testing::resetDeviceAnswers();
    SearchLibraryTest::TearDown();
  }
  EDSearchViewPtr laidOut(std::int32_t mode, CGFloat width) {
    auto view = EDSearchView::make(CGRectMake(0, 0, width, 500));
    view->setMode(mode);
    view->layoutIfNeeded();
    return view;
  }
};

TEST_F(EDSearchViewsTest, HeaderFacesByModeAndDevice) {
  struct Case {
    const char *device;
    std::int32_t mode;
    CGFloat height;
  } cases[] = {{"phone", 0, 74}, {"phone", 2, 74}, {"phone", 1, 64}, {"phone", 3, 64},
               {"tablet", 0, 54}, {"tablet", 2, 54}, {"tablet", 1, 44}, {"tablet", 3, 44}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.device) + " mode " + std::to_string(c.mode));
    useDevice(QString::fromLatin1(c.device));
    QV::testing::resetDeviceAnswers();
    const auto view = laidOut(c.mode, 320);
    EXPECT_EQ(view->headerView()->frame().size.height, c.height);
    const bool field = c.mode == 0 || c.mode == 2;
    EXPECT_EQ(view->searchField()->isHidden(), !field);
    EXPECT_EQ(view->cancelButton()->isHidden(), !field);
    EXPECT_EQ(view->backButton()->isHidden(), field);
    EXPECT_EQ(view->navigationBarSeparator()->isHidden(), !field);
    if (field) {
      EXPECT_EQ(view->searchField()->frame().origin.x, 15);
      EXPECT_EQ(CGRectGetMaxX(view->cancelButton()->frame()), 320 - 15);
      EXPECT_EQ(CGRectGetMaxX(view->searchField()->frame()), view->cancelButton()->frame().origin.x - 10);
    }
    // The table runs under the header, over the whole view; the header lies above it.
    const UIViewPtr table = view->tableViewController()->tableView();
    EXPECT_TRUE(CGRectEqualToRect(table->frame(), CGRectMake(0, 0, 320, 500)));
    EXPECT_EQ(view->subviews().back(), view->headerView());
  }
}

TEST_F(EDSearchViewsTest, TheTermCentresWhenShortAndStartsAfterTheBackButtonWhenLong) {
  useDevice(QStringLiteral("phone"));
  const auto search = EDSearchViewController::sharedController();
  search->performSearchForText(QStringLiteral("quokka"));
  EDSearchEngine::sharedInstance()->searchQueue()->waitUntilAllOperationsAreFinished();
  processEvents();
  auto view = laidOut(1, 320);
  const CGRect back = view->backButton()->frame();
  EXPECT_EQ(back.origin.x, 15);
  EXPECT_LE(back.size.width, 96);
  const CGRect term = view->searchTermLabel()->frame();
  const CGFloat x = CGRectGetMaxX(back) + 15;
  EXPECT_EQ(term.origin.x, x);
  EXPECT_EQ(term.size.width, 320 - 2 * x) << "equal margins on both sides";
  EXPECT_EQ(view->searchTermLabel()->textAlignment(), NSTextAlignmentCenter);

  search->performSearchForText(QStringLiteral("quokka quokka quokka quokka quokka"));
  EDSearchEngine::sharedInstance()->searchQueue()->waitUntilAllOperationsAreFinished();
  processEvents();
  view = laidOut(3, 320);
  const CGRect longTerm = view->searchTermLabel()->frame();
  EXPECT_EQ(CGRectGetMaxX(longTerm), 320 - 15);
  EXPECT_EQ(view->searchTermLabel()->textAlignment(), NSTextAlignmentLeft);
}

TEST_F(EDSearchViewsTest, ABackTitleWiderThan96PointsLeavesTheChevronAlone) {
  useDevice(QStringLiteral("phone"));
  const auto shortBack = laidOut(1, 320)->backButton();
  EXPECT_EQ(shortBack->titleForState(UIControlStateNormal), QStringLiteral("Search"));
  NSLocalizedStringSetMainTableForTesting({{QStringLiteral("Search"), QStringLiteral("Search everything you have")}});
  const auto view = laidOut(1, 320);
  NSLocalizedStringSetMainTableForTesting({});
  const auto &back = view->backButton();
  EXPECT_TRUE(back->titleForState(UIControlStateNormal).isEmpty());
  EXPECT_LE(back->frame().size.width, 96);
  EXPECT_TRUE(back->imageForState(UIControlStateNormal)) << "the chevron stays";
}

TEST_F(EDSearchViewsTest, CellsTitleEachKindAndLeaveFourLinesBetweenTitleAndSnippet) {
  useDevice(QStringLiteral("phone"));
  const auto search = EDSearchViewController::sharedController();
  search->performSearchForText(QStringLiteral("quokka"));
  EDSearchEngine::sharedInstance()->searchQueue()->waitUntilAllOperationsAreFinished();
  processEvents();

  auto post = EDSearchResultCell::makeWithResultType(EDSearchResultTypePost, QString());
  post->setFrame(CGRectMake(0, 0, 320, EDSearchResultCell::cellHeight()));
  auto p = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
  p->setTitle(QStringLiteral("Counting"));
  post->setPostAsset(p);
  post->setContextString(QStringLiteral("Rangers counted every QUOKKA on the island."));
  post->layoutIfNeeded();
  EXPECT_FALSE(post->hasThumbnailImageView());
  EXPECT_EQ(post->titleLabel()->frame().origin.x, 15);
  EXPECT_EQ(post->contextLabel()->numberOfLines(), 3) << "a one-line title leaves three lines";
  const QString snippet = post->contextLabel()->text();
  EXPECT_TRUE(snippet.contains(QStringLiteral("QUOKKA")));
  const NSRange bold = post->contextLabel()->boldRange();
  EXPECT_EQ(snippet.mid(qsizetype(bold.location), qsizetype(bold.length)), QStringLiteral("QUOKKA"))
      << "another letter case is still drawn bold";

  p->setTitle(QStringLiteral("A title long enough that it has to wrap onto a second line of the cell"));
  post->setPostAsset(p);
  post->titleLabel()->setText(p->title());
  post->setNeedsLayout();
  post->layoutIfNeeded();
  EXPECT_EQ(post->contextLabel()->numberOfLines(), 2) << "a two-line title leaves two";

  post->setContextString(QStringLiteral("Nothing of the term here."));
  post->layoutIfNeeded();
  EXPECT_TRUE(post->contextLabel()->text().isEmpty());

  auto material = EDSearchResultCell::makeWithResultType(EDSearchResultTypeMaterial, QString());
  material->setFrame(CGRectMake(0, 0, 320, EDSearchResultCell::cellHeight()));
  auto m = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName, main);
  m->setTitle(QStringLiteral("Survey"));
  material->setMaterialAsset(m);
  material->layoutIfNeeded();
  EXPECT_EQ(material->titleLabel()->frame().origin.x, 15 + 60 + 8);

  auto topic = EDSearchResultCell::makeWithResultType(EDSearchResultTypeInfo, QString());
  topic->setTopicAsset(NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName, main));
  EXPECT_EQ(topic->titleLabel()->text(), QStringLiteral("Outline"));

  struct NoteCase {
    NSInteger type;
    const char *note;
    const char *selection;
    const char *title;
  } notes[] = {{2, "", "", "Book Note"}, {2, "", "picked", "picked"}, {2, "thought", "picked", "thought"},
               {1, "a course thought", "", "Course Note"}, {3, "global", "", "global"}, {7, "x", "", "Unknown Note"}};
  for (const auto &c : notes) {
    SCOPED_TRACE(c.title);
    auto a = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("c001"), kAEAnnotationCreatorIdentifierLumora,
                                                       {}, this->notes);
    a->setAnnotationType(c.type);
    a->setAnnotationNote(QString::fromUtf8(c.note));
    a->setAnnotationSelectedText(QString::fromUtf8(c.selection));
    auto cell = EDSearchResultCell::makeWithResultType(EDSearchResultTypeNote, QString());
    const auto data = EDNoteCellData::cellDataWithNote(a);
    cell->setNoteAsset(data);
    EXPECT_EQ(cell->titleLabel()->text(), QString::fromUtf8(c.title));
    if (c.type == 1) {
      EXPECT_EQ(cell->fullContextString(), QStringLiteral("a course thought"));
    }
    // The same object again changes nothing.
    cell->titleLabel()->setText(QStringLiteral("kept"));
    cell->setNoteAsset(data);
    EXPECT_EQ(cell->titleLabel()->text(), QStringLiteral("kept"));
  }
  // A post given to a note cell sets no title.
  auto wrong = EDSearchResultCell::makeWithResultType(EDSearchResultTypeNote, QString());
  wrong->setPostAsset(p);
  EXPECT_TRUE(wrong->titleLabel()->text().isEmpty());
}

} // namespace

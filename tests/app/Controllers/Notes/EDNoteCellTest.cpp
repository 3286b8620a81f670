// The course-note row: what it shows for a list row and for the note page's header, the height
// it reaches on each device, that the measured height of a row is the height the shown row takes,
// and the search highlight of the one note a search led to.

#include "NotesStoreFixture.h"

#include "Controllers/Notes/EDNoteCell.h"
#include "Controllers/Search/EDSearchViewController.h"

using namespace lumora::test;

namespace {

class NotesCellTestSession : public EDSearchSession {
public:
  void setSuspendClearingSearchURL(bool) override {}
  QString highlightStringForResultTypeAsset(int type, const QString &assetID) override {
    return type == 4 && assetID == uuid ? QStringLiteral("photosynthesis") : QString();
  }
  QString uuid;
};

class NotesCellTestSearch : public EDSearchViewController {
public:
  void presentForViewControllerForCourse(const UIViewControllerPtr &, const std::shared_ptr<EDBaseCourse> &) override {}
  void setDelegate(const std::weak_ptr<EDSearchViewControllerDelegate> &) override {}
  std::shared_ptr<EDSearchSession> recentSearchSession() override { return session; }
  std::shared_ptr<NotesCellTestSession> session = std::make_shared<NotesCellTestSession>();
};

class EDNoteCellTest : public NotesStoreTest {
protected:
  void TearDown() override {
    EDSearchViewController::setMaker({});
    NotesStoreTest::TearDown();
  }
  static EDNoteCellPtr shown(const EDNoteCellDataPtr &data, CGFloat width) {
    auto cell = EDTableViewCell::make<EDNoteCell>();
    cell->setData(data);
    cell->setFrame(CGRectMake(0, 0, width, 44));
    cell->layoutSubviews();
    return cell;
  }
};

TEST_F(EDNoteCellTest, ARowShowsTheTextAndChevronAndTheHeaderNeither) {
  const auto a = note(QStringLiteral("Chapter three, again"), 100);
  const auto row = shown(EDNoteCellData::cellDataWithNote(a), 320);
  EXPECT_EQ(row->body()->text(), QStringLiteral("Chapter three, again"));
  EXPECT_TRUE(row->accessoryView());
  EXPECT_FALSE(row->dateLabel()->text().isEmpty());
  EXPECT_EQ(row->body()->frame().origin.y, 10) << "a course-note row starts high";

  auto headerData = std::make_shared<EDNoteCellData>(a, 1);
  auto header = EDTableViewCell::make<EDNoteCell>();
  header->setIsHeaderView(true);
  header->setData(headerData);
  header->setFrame(CGRectMake(0, 0, 320, 44));
  header->layoutSubviews();
  EXPECT_TRUE(header->body()->text().isEmpty()) << "the page edits the text itself";
  EXPECT_FALSE(header->accessoryView());
  EXPECT_FALSE(header->dateLabel()->superview()) << "a course note's header has no date line";
  EXPECT_TRUE(header->hideCustomSeparator());
}

TEST_F(EDNoteCellTest, RowsKeepTheirDevicesHeightsAndTheMeasureMatchesTheShownRow) {
  const QString longText = QStringLiteral("Light reactions split water; ").repeated(40);
  const struct Case {
    const char *device;
    CGFloat width;
    bool longText;
    CGFloat minHeight, maxHeight;
  } cases[] = {
      {"phone", 320, false, 80, 80},
      {"phone", 320, true, 80, 10 + 85 + 2 + 20 + 12},
      {"tablet", 768, false, 90, 90},
      {"tablet", 768, true, 130, 130},
  };
  for (const Case &c : cases) {
    switchTo(QString::fromLatin1(c.device));
    const auto a = note(c.longText ? longText : QStringLiteral("Short"), 10);
    const auto row = shown(EDNoteCellData::cellDataWithNote(a), c.width);
    const QString where = QStringLiteral("%1 %2").arg(QLatin1String(c.device), c.longText ? "long" : "short");
    EXPECT_LE(row->body()->frame().size.height, 85) << where.toStdString();
    EXPECT_GE(row->contentSize().height, c.minHeight) << where.toStdString();
    EXPECT_LE(row->contentSize().height, c.maxHeight) << where.toStdString();
    EXPECT_EQ(row->sizeThatFits(CGSizeMake(1, 1)), row->contentSize());

    const CGSize measured =
        EDNoteCellData::heightDataWithNote(a)->computeSizeForBounds(CGRectMake(0, 0, c.width, 600));
    EXPECT_EQ(measured.height, row->contentSize().height) << where.toStdString() << ": measured as shown";
  }
}

TEST_F(EDNoteCellTest, OnlyTheNoteASearchLedToIsHighlighted) {
  const auto found = note(QStringLiteral("Photosynthesis needs light"), 10);
  const auto other = note(QStringLiteral("Photosynthesis, the dark part"), 20);
  const auto plainBefore = shown(EDNoteCellData::cellDataWithNote(found), 320);
  EXPECT_TRUE(plainBefore->searchHighlightBackground()->isHidden()) << "no search screens: no highlight";

  auto search = std::make_shared<NotesCellTestSearch>();
  search->session->uuid = found->annotationUuid();
  EDSearchViewController::setMaker([search] { return search; });
  const auto hit = shown(EDNoteCellData::cellDataWithNote(found), 320);
  EXPECT_EQ(hit->body()->highlightString(), QStringLiteral("photosynthesis"));
  EXPECT_TRUE(hit->body()->hasMatch());
  EXPECT_FALSE(hit->searchHighlightBackground()->isHidden());
  const auto miss = shown(EDNoteCellData::cellDataWithNote(other), 320);
  EXPECT_TRUE(miss->body()->highlightString().isEmpty());
  EXPECT_TRUE(miss->searchHighlightBackground()->isHidden());

  hit->prepareForReuse();
  EXPECT_TRUE(hit->searchHighlightBackground()->isHidden()) << "a reused row starts plain";
}

} // namespace

// The rows of notes made in the e-book reader: the link each state of the book gives, the author
// line, the bookmark header's fixed height, and the highlight header's More/Less.

#include "NotesStoreFixture.h"

#include "Controllers/Notes/EDBookNoteCells.h"
#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "SystemConfiguration/SCNetworkReachability.h"

using namespace lumora::test;

namespace {

class BookNoteCellsTestDelegate : public EDNoteCellDelegate {
public:
  void layoutDidChangeForCell(EDNoteCell *) override { ++changes; }
  int changes = 0;
};

class EDBookNoteCellsTest : public NotesStoreTest {
protected:
  void SetUp() override {
    NotesStoreTest::SetUp();
    book->setTitle(QStringLiteral("Botany Reader"));
    book->setAttribution(QStringLiteral("R. Fern"));
    save();
  }
  void TearDown() override {
    platform::setNetworkStatus(2);
    NotesStoreTest::TearDown();
  }
  AEAnnotationPtr highlight(const QString &passage, const QString &text = QString()) {
    const auto a = note(text, 10, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 2);
    a->setAnnotationSelectedText(passage);
    a->setAnnotationRepresentativeText(passage);
    a->setAnnotationSelectedTextRange(NSMakeRange(0, NSUInteger(passage.size())));
    return a;
  }
  template <class Cell> std::shared_ptr<Cell> shown(const AEAnnotationPtr &a, int32_t type, CGFloat width) {
    auto cell = EDTableViewCell::make<Cell>();
    auto data = std::make_shared<EDNoteCellData>(a, type);
    data->setCourse(course);
    cell->setIsHeaderView(type == 1);
    cell->setData(data);
    cell->setFrame(CGRectMake(0, 0, width, 44));
    cell->layoutSubviews();
    return cell;
  }
};

TEST_F(EDBookNoteCellsTest, TheLinkFollowsTheBooksState) {
  const auto a = highlight(QStringLiteral("Chlorophyll absorbs red and blue light."));
  const struct Case {
    const char *state;
    std::function<void()> set;
    int network;
    QString link;
  } cases[] = {
      {"in the store only", [&] {}, 2, QStringLiteral("View in Catalog")},
      {"downloadable", [&] { book->setDownloadURL(QStringLiteral("https://example.test/b.epub")); }, 2,
       QStringLiteral("Get Book")},
      {"downloadable offline", [&] {}, 0, QStringLiteral("")},
      {"downloading", [&] { book->setDownloadState(EDMaterialDownloading); }, 2, QStringLiteral("Downloading")},
      {"downloaded", [&] { book->setDownloadState(EDMaterialDownloaded); }, 2, QStringLiteral("View in Paginet")},
  };
  for (const Case &c : cases) {
    c.set();
    platform::setNetworkStatus(c.network);
    const auto row = shown<EDHighlightNoteCell>(a, 0, 375);
    EXPECT_EQ(row->paginetLink()->currentTitle(), c.link) << c.state;
  }
  // The link is read again at each layout: a finished download shows at once.
  book->setDownloadState(EDMaterialDownloading);
  const auto row = shown<EDHighlightNoteCell>(a, 0, 375);
  book->setDownloadState(EDMaterialDownloaded);
  row->layoutSubviews();
  EXPECT_EQ(row->paginetLink()->currentTitle(), QStringLiteral("View in Paginet"));

  const auto orphan = note(QStringLiteral("lost"), 10, QStringLiteral("book-gone"), kAEAnnotationCreatorIdentifierPaginet, 2);
  EXPECT_EQ(shown<EDHighlightNoteCell>(orphan, 0, 375)->paginetLink()->currentTitle(), QStringLiteral("View in Catalog"))
      << "no material";
}

TEST_F(EDBookNoteCellsTest, TheAuthorLineAndTheKindOfEachNote) {
  const auto a = highlight(QStringLiteral("Stomata open in the light."));
  EXPECT_EQ(shown<EDHighlightNoteCell>(a, 0, 375)->authorLabel()->text(), QStringLiteral("by R. Fern"));
  switchTo(QStringLiteral("tablet"));
  EXPECT_EQ(shown<EDHighlightNoteCell>(a, 0, 768)->authorLabel()->text(), QStringLiteral(" by R. Fern"));
  book->setAttribution(QString());
  EXPECT_EQ(shown<EDHighlightNoteCell>(a, 0, 768)->authorLabel()->text(), QString()) << "no dangling \"by\"";

  const auto bookmark = note(QString(), 10, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 1);
  const auto courseNote = note(QStringLiteral("mine"), 10);
  const auto position = note(QString(), 10, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 3);
  EXPECT_EQ(EDNoteDrilldownViewController::cellClassForAnnotation(a), EDTableCellClass::of<EDHighlightNoteCell>());
  EXPECT_EQ(EDNoteDrilldownViewController::cellClassForAnnotation(bookmark), EDTableCellClass::of<EDBookmarkNoteCell>());
  EXPECT_EQ(EDNoteDrilldownViewController::cellClassForAnnotation(courseNote), EDTableCellClass::of<EDNoteCell>());
  EXPECT_FALSE(EDNoteDrilldownViewController::cellClassForAnnotation(position));
  EXPECT_FALSE(EDNoteDrilldownViewController::cellClassForAnnotation(nullptr));
}

TEST_F(EDBookNoteCellsTest, BookmarkHeadersHaveTheirFixedHeightAndRowsMeasureAsShown) {
  const auto bookmark = note(QStringLiteral("Page 12: the diagram"), 10, QStringLiteral("book-1"),
                             kAEAnnotationCreatorIdentifierPaginet, 1);
  const auto empty = note(QString(), 10, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 1);
  const struct Case {
    const char *device;
    CGFloat width, header;
  } cases[] = {{"phone", 375, 99}, {"tablet", 768, 111}};
  for (const Case &c : cases) {
    switchTo(QString::fromLatin1(c.device));
    EXPECT_EQ(shown<EDBookmarkNoteCell>(bookmark, 1, c.width)->contentSize().height, c.header) << c.device;
    EXPECT_EQ(shown<EDBookmarkNoteCell>(empty, 1, c.width)->contentSize().height, c.header) << c.device;
    for (const auto &a : {bookmark, empty}) {
      const auto row = shown<EDBookmarkNoteCell>(a, 0, c.width);
      const auto measuring = EDNoteCellData::heightDataWithNote(a);
      measuring->setCourse(course);
      EXPECT_EQ(measuring->computeSizeForBounds(CGRectMake(0, 0, c.width, 600), EDTableCellClass::of<EDBookmarkNoteCell>())
                    .height,
                row->contentSize().height)
          << c.device << ": measured as shown";
    }
  }
  switchTo(QStringLiteral("phone"));
  const CGFloat withText = shown<EDBookmarkNoteCell>(bookmark, 0, 375)->contentSize().height;
  const auto bare = shown<EDBookmarkNoteCell>(empty, 0, 375);
  EXPECT_EQ(bare->dateLabel()->frame().origin.y, CGRectGetMaxY(bare->bookCoverImageView()->frame()) + 12);
  EXPECT_GT(bare->contentSize().height, 0);
  EXPECT_GT(withText, 0);
}

// A highlight row's measured height is the shown row's, whatever its passage, its note and the
// link its book's state puts beside the date line (left out of the measure).
TEST_F(EDBookNoteCellsTest, HighlightRowsMeasureAsShown) {
  const QString longPassage = QStringLiteral("The light reactions take place in the thylakoid membranes. ").repeated(8);
  const QStringList passages{QStringLiteral("Short."), longPassage};
  const QStringList texts{QString(), QStringLiteral("exam"), QStringLiteral("Water moves up the xylem; ").repeated(20),
                          QStringLiteral("\u05DE\u05D9\u05DD \u05E2\u05D5\u05DC\u05D9\u05DD in the stem")};
  const struct Case {
    const char *device;
    CGFloat width;
  } cases[] = {{"phone", 375}, {"tablet", 768}};
  for (const Case &c : cases) {
    switchTo(QString::fromLatin1(c.device));
    for (const bool downloaded : {false, true}) {
      book->setDownloadState(downloaded ? EDMaterialDownloaded : EDMaterialNotDownloaded);
      for (const QString &passage : passages)
        for (const QString &text : texts) {
          const auto a = highlight(passage, text);
          const auto row = shown<EDHighlightNoteCell>(a, 0, c.width);
          const auto measuring = EDNoteCellData::heightDataWithNote(a);
          measuring->setCourse(course);
          EXPECT_EQ(
              measuring->computeSizeForBounds(CGRectMake(0, 0, c.width, 600), EDTableCellClass::of<EDHighlightNoteCell>())
                  .height,
              row->contentSize().height)
              << c.device << (downloaded ? ", downloaded, " : ", in the store, ") << passage.size() << "-unit passage, "
              << text.size() << "-unit note";
        }
    }
  }
  switchTo(QStringLiteral("phone"));
}

TEST_F(EDBookNoteCellsTest, ALongHighlightExpandsInTheHeaderOnly) {
  const QString longPassage = QStringLiteral("The light reactions take place in the thylakoid membranes. ").repeated(8);
  const auto a = highlight(longPassage, QStringLiteral("exam"));
  const auto b = highlight(QStringLiteral("Short."), QStringLiteral("exam"));
  const auto delegate = std::make_shared<BookNoteCellsTestDelegate>();

  const auto header = shown<EDHighlightNoteCell>(a, 1, 375);
  header->setCellDelegate(delegate);
  ASSERT_TRUE(header->hasMoreLessButton());
  EXPECT_EQ(header->moreLessButton()->currentTitle(), QStringLiteral("More"));
  EXPECT_EQ(header->highlightedTextLabel()->numberOfLines(), 2);
  const CGFloat collapsed = header->contentSize().height;
  header->moreLessClicked();
  header->layoutSubviews();
  EXPECT_EQ(delegate->changes, 1);
  EXPECT_EQ(header->moreLessButton()->currentTitle(), QStringLiteral("Less"));
  EXPECT_GT(header->contentSize().height, collapsed) << "the header grows";

  EXPECT_FALSE(shown<EDHighlightNoteCell>(b, 1, 375)->hasMoreLessButton()) << "a short passage shows whole";
  EXPECT_FALSE(shown<EDHighlightNoteCell>(a, 0, 375)->hasMoreLessButton()) << "rows stay collapsed";

  // The passages' theme is the cells' own.
  const auto shared = EDThemeNotebook::sharedTheme();
  EXPECT_NE(EDHighlightNoteCell::theme(), shared);
  EXPECT_NE(shared->buttonTitleFont(), EDHighlightNoteCell::theme()->buttonTitleFont());
}

} // namespace

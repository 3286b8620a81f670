// The book, excerpt and annotation-list documents over the bundle's slot templates: one-pass slot
// filling, which annotations are listed and how, the excerpt's cut, the store links, the print
// tail, every text escaped, and documents that pass an HTML parser.

#include "LumoraTest.h"

#include "Sharing/AEAssetHTMLGenerator.h"

#include "Foundation/NSLocalizedString.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace lumora::test;

namespace {

struct Excerpt : AEAnnotationProtocol {
  QString selected, representative, note, chapter, page, location = QStringLiteral("loc-7");
  NSInteger style = 3;
  bool underline = false;
  NSInteger annotationType() const override { return 2; }
  QString annotationLocation() const override { return location; }
  QString annotationNote() const override { return note; }
  QString annotationRepresentativeText() const override { return representative; }
  QString annotationSelectedText() const override { return selected; }
  QString annotationUuid() const override { return {}; }
  std::optional<NSDate> annotationCreationDate() const override {
    return NSDate::dateWithTimeIntervalSince1970(1700000000);
  }
  std::optional<NSDate> annotationModificationDate() const override { return {}; }
  NSInteger annotationStyle() const override { return style; }
  bool annotationIsUnderline() const override { return underline; }
  QString chapterTitle() const override { return chapter; }
  QString physicalPageNumber() const override { return page; }
};

std::shared_ptr<Excerpt> excerpt(const QString &selected, const QString &note = {}) {
  auto e = std::make_shared<Excerpt>();
  e->selected = selected;
  e->note = note;
  e->chapter = QStringLiteral("Tides");
  return e;
}

class Source : public AEAssetHTMLGeneratorDataSource {
public:
  UIImagePtr assetCoverForHTMLGenerator(AEAssetHTMLGenerator &) override { return nullptr; }
  NSURL storeURLForHTMLGenerator(AEAssetHTMLGenerator &) override { return store; }
  std::optional<QString> HTMLGeneratorCitationForStoreURL(AEAssetHTMLGenerator &, const QString &url) override {
    asked << url;
    return QStringLiteral("Kell, Mira.\nCopyright");
  }
  NSURL store;
  QStringList asked;
};

QString words(int count) {
  QStringList list;
  for (int i = 1; i <= count; ++i) list << QStringLiteral("w%1").arg(i);
  return list.join(u' ');
}

} // namespace

class AEAssetHTMLGeneratorTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    group.dataSource = &source;
    group.title = QStringLiteral("Tides & <Shores>");
    group.author = QStringLiteral("Mira Kell");
  }
  AEAnnotationGroupHTMLGenerator group;
  Source source;
};

TEST_F(AEAssetHTMLGeneratorTest, SlotsAreFilledInOnePass) {
  const QString slot = QStringLiteral("<!-- %%A%% -->");
  const QString filled = QV::AEFillTemplateSlots(
      QStringLiteral("1<!-- %%A%% -->2<!-- %%A%% -->3<!-- %%B%% -->4<!-- %%C%% -->"),
      {{slot, QStringLiteral("<!-- %%B%% -->")}, {QStringLiteral("<!-- %%B%% -->"), QString()}});
  // Both A filled, B emptied, C kept; the B that A's value brought in is not filled again.
  EXPECT_EQ(filled, QStringLiteral("1<!-- %%B%% -->2<!-- %%B%% -->34<!-- %%C%% -->"));
}

// Without quoting, only annotations with notes are listed, their dates in the highlight's span and
// no excerpt; with quoting every one is listed with its excerpt, only the first highlighted range
// wrapped, linked to its place in the store.
TEST_F(AEAssetHTMLGeneratorTest, GroupRowsFollowThePermissionToQuote) {
  auto yellow = excerpt(QStringLiteral("the tide"), QStringLiteral("<b>mine</b> & %@\nsecond"));
  yellow->representative = QStringLiteral("Out went the tide, fast.");
  yellow->page = QStringLiteral("12");
  auto underlined = excerpt(QStringLiteral("shore"), QStringLiteral("lined"));
  underlined->underline = true;
  auto bare = excerpt(QStringLiteral("no note here"));
  group.annotations = {yellow, underlined, bare};

  const QString closed = group.annotationsBody();
  EXPECT_TRUE(closed.contains(QStringLiteral("&lt;b&gt;mine&lt;/b&gt; &amp; %@<br>\nsecond"))) << closed.toStdString();
  EXPECT_TRUE(closed.contains(QStringLiteral("Tides, page 12")));
  EXPECT_TRUE(closed.contains(QStringLiteral("<span class=\"yellow\">")));
  EXPECT_TRUE(closed.contains(QStringLiteral("<span class=\"underline\"><span style=\"color:black;\">")));
  EXPECT_FALSE(closed.contains(QStringLiteral("no note here")));
  EXPECT_FALSE(closed.contains(QStringLiteral("the tide")));
  EXPECT_FALSE(closed.contains(QStringLiteral("%%")));

  group.citationsAllowed = true;
  source.store = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/book/9"));
  const QString open = group.annotationsBody();
  EXPECT_TRUE(open.contains(QStringLiteral("no note here")));
  EXPECT_TRUE(open.contains(QStringLiteral("<a href=\"https://store.lumora.test/book/9#loc-7\" "
                                           "class=\"annotationrepresentativetext\">Out went <span class=\"yellow\">the "
                                           "tide</span>, fast.</a>")))
      << open.toStdString();
  EXPECT_EQ(open.count(QStringLiteral("<span class=\"yellow\">")), 2);  // two rows, one span each
  EXPECT_FALSE(open.contains(QStringLiteral("<span class=\"yellow\">Tides")));
}

TEST_F(AEAssetHTMLGeneratorTest, TheExcerptIsCutAfterItsWordLimit) {
  AESingleAnnotationHTMLGenerator single;
  single.dataSource = &source;
  struct Case {
    const char *name;
    QString text;
    bool allowed;
    QString expected;  // null: unchanged
  };
  const QString long300 = words(300);
  const std::vector<Case> cases{
      {"under 800 characters", words(150), true, {}},
      {"300 words", long300, true, words(200) + QStringLiteral("…")},
      {"no quoting", QStringLiteral("secret words"), false, QStringLiteral("…")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    single.citationsAllowed = c.allowed;
    single.annotations = {excerpt(c.text)};
    EXPECT_EQ(single.excerpt(), c.expected.isNull() ? c.text : c.expected);
  }
}

// The print tail names no book block and cites without the store link; the mail tail asks with the
// link when the store gave no block.
TEST_F(AEAssetHTMLGeneratorTest, ThePrintTailCitesWithoutTheStoreLink) {
  source.store = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/book/9"));
  group.forPrint = true;
  const QString print = group.tailBody();
  ASSERT_EQ(source.asked, QStringList{QString()});
  EXPECT_TRUE(print.contains(QStringLiteral("Kell, Mira.<br>\nCopyright")));
  group.forPrint = false;
  group.tailBody();
  EXPECT_EQ(source.asked.last(), QStringLiteral("https://store.lumora.test/book/9"));
}

// Whole documents: an empty list gives head, an empty line and tail; each passes the parser.
TEST_F(AEAssetHTMLGeneratorTest, DocumentsAreWholeAndParse) {
  const QString empty = group.documentString();
  EXPECT_TRUE(empty.contains(QStringLiteral("\n\n<tr><td class=\"label\">ALL EXCERPTS FROM")));
  EXPECT_TRUE(empty.contains(QStringLiteral("Tides &amp; &lt;Shores&gt;")));
  EXPECT_TRUE(empty.contains(QStringLiteral("<style type=\"text/css\">")));

  group.annotations = {excerpt(QStringLiteral("quote"), QStringLiteral("<script>x()</script>"))};
  group.citationsAllowed = true;
  AESingleAnnotationHTMLGenerator single;
  single.dataSource = &source;
  single.annotations = group.annotations;
  single.citationsAllowed = true;
  single.readingDirection = QStringLiteral("rtl");
  AEAssetHTMLGenerator asset;
  asset.title = QStringLiteral("Tides");
  const QString excerptDoc = single.documentString();
  EXPECT_TRUE(excerptDoc.contains(QStringLiteral("dir=\"rtl\"")));
  EXPECT_TRUE(excerptDoc.contains(QStringLiteral("EXCERPT FROM")));
  const QString assetDoc = asset.documentString();
  EXPECT_TRUE(assetDoc.contains(NSLocalizedString(QStringLiteral("Email_Check_Out_Book_No_Store"))));

  QTemporaryDir dir;
  for (const QString &html : {group.documentString(), excerptDoc, assetDoc}) {
    ASSERT_FALSE(html.isEmpty());
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    QFile file(dir.filePath(QStringLiteral("doc.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html.toUtf8());
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), file.fileName()});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString() << html.toStdString();
  }
}

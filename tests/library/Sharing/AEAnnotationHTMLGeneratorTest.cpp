// The notes mail document over the bundle's templates: which annotations are listed, hostile texts
// escaped and never expanded as format arguments, line breaks kept, the footer's pieces, the
// highlight styles' CSS, the inline images, and the slot and format helpers the documents share.

#include "LumoraTest.h"

#include "Sharing/AEAnnotationHTMLGenerator.h"

#include "Categories/NSData+QVAdditions.h"
#include "UIKit/UIImage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace lumora::test;

namespace {

struct Note : AEAnnotationProtocol {
  NSInteger type = 2, style = 3;
  bool underline = false;
  QString note, chapter;
  std::optional<NSDate> created;
  NSInteger annotationType() const override { return type; }
  QString annotationLocation() const override { return {}; }
  QString annotationNote() const override { return note; }
  QString annotationRepresentativeText() const override { return {}; }
  QString annotationSelectedText() const override { return {}; }
  QString annotationUuid() const override { return {}; }
  std::optional<NSDate> annotationCreationDate() const override { return created; }
  std::optional<NSDate> annotationModificationDate() const override { return {}; }
  NSInteger annotationStyle() const override { return style; }
  bool annotationIsUnderline() const override { return underline; }
};

class Notes : public AEAnnotationHTMLGeneratorDelegate {
public:
  NSUInteger annotationHTMLGeneratorNumberOfAnnotations() override { return NSUInteger(notes.size()); }
  std::shared_ptr<AEAnnotationProtocol> annotationHTMLGeneratorAnnotationAtIndex(NSUInteger index) override {
    return notes[index];
  }
  QString annotationHTMLGeneratorChapterTitleForAnnotation(const AEAnnotationProtocol &annotation) override {
    return static_cast<const Note &>(annotation).chapter;
  }
  QString annotationHTMLGeneratorBookFormatString() override { return format; }
  std::vector<std::shared_ptr<Note>> notes;
  QString format;
};

std::shared_ptr<Note> note(NSInteger type, const QString &text, const QString &chapter = QStringLiteral("One")) {
  auto n = std::make_shared<Note>();
  n->type = type;
  n->note = text;
  n->chapter = chapter;
  n->created = NSDate::dateWithTimeIntervalSince1970(1700000000);
  return n;
}

} // namespace

class AEAnnotationHTMLGeneratorTest : public LumoraTest {};

// Highlights with a note (an empty one too) are listed in order; an absent note, a bookmark or a
// note of another kind is not. Every text is escaped, "%@" and "%1" in it stay as typed, breaks
// become "<br>"; without publisher data the footer's pieces are empty and the format is "ePub.".
TEST_F(AEAnnotationHTMLGeneratorTest, ListsHighlightsWithNotesEscaped) {
  Notes notes;
  const auto hostile = note(2, QStringLiteral("<script>alert(1)</script> & %@ %1\nnext line"),
                            QStringLiteral("Ch <1>"));
  const auto empty = note(2, QStringLiteral(""), QString());
  const auto absent = note(2, QString());
  const auto bookmark = note(1, QStringLiteral("bookmark note"));
  notes.notes = {hostile, absent, bookmark, empty};
  AEAnnotationHTMLGenerator generator;
  generator.delegate = &notes;
  generator.title = QStringLiteral("Tide & <Time>");
  generator.author = QStringLiteral("A. %@ Writer");
  const QString html = generator.documentString();
  ASSERT_FALSE(html.isNull()) << "the templates are in the bundle";

  EXPECT_FALSE(html.contains(QLatin1String("<script>")));
  EXPECT_TRUE(html.contains(QLatin1String("&lt;script&gt;alert(1)&lt;/script&gt; &amp; %@ %1<br>\nnext line")));
  EXPECT_TRUE(html.contains(QLatin1String("Tide &amp; &lt;Time&gt;")));
  EXPECT_TRUE(html.contains(QLatin1String("A. %@ Writer")));
  EXPECT_TRUE(html.contains(QLatin1String("Ch &lt;1&gt;")));
  EXPECT_FALSE(html.contains(QLatin1String("bookmark note")));
  EXPECT_EQ(html.count(QLatin1String("class=\"note\"")), 2) << "the hostile and the empty note";
  EXPECT_TRUE(html.contains(AEAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(3)));
  EXPECT_TRUE(html.contains(QLatin1String("ePub.")));
  EXPECT_FALSE(html.contains(QLatin1String("data:image"))) << "plain rules unless asked";

  notes.notes.clear();
  notes.format = QStringLiteral("PDF.");
  const QString bare = generator.documentString();
  EXPECT_EQ(bare.count(QLatin1String("class=\"note\"")), 0);
  EXPECT_TRUE(bare.contains(QLatin1String("PDF.")));
}

// The document is well-formed HTML as a mail reader parses it, inline images included.
TEST_F(AEAnnotationHTMLGeneratorTest, PassesTheHTMLParserWithInlineImages) {
  Notes notes;
  notes.notes = {note(2, QStringLiteral("a <b> & c")), note(2, QStringLiteral("two\nlines"))};
  notes.notes[1]->underline = true;
  AEAnnotationHTMLGenerator generator;
  generator.delegate = &notes;
  generator.title = QStringLiteral("Tides");
  generator.publisherName = QStringLiteral("Harbour Press");
  generator.publisherYear = QStringLiteral("2014");
  generator.useInlineImages = true;
  const QString html = generator.documentString();
  EXPECT_TRUE(html.contains(QLatin1String("Harbour Press, 2014. ")));
  EXPECT_TRUE(html.contains(QLatin1String("text-decoration:underline;")));

  const QRegularExpression images(QStringLiteral("src=\"data:image/png;base64,([A-Za-z0-9+/=]*)\""));
  int pictures = 0;
  for (auto it = images.globalMatch(html); it.hasNext(); ++pictures) {
    const auto bytes = QV::dataWithBase64EncodedString(it.next().captured(1));
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(UIImage::imageWithData(*bytes)) << "a PNG of our artwork";
  }
  EXPECT_EQ(pictures, 4) << "upper rule, lower rule twice, logo";

  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("notes.html")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(html.toUtf8());
  file.close();
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), file.fileName()});
  ASSERT_TRUE(lint.waitForFinished(30000));
  const QByteArray complaints = lint.readAllStandardError();
  EXPECT_EQ(lint.exitCode(), 0);
  // The separators' fragments share one id by design: that is the only note allowed.
  EXPECT_FALSE(complaints.contains("parser error")) << complaints.toStdString();
  EXPECT_EQ(complaints.count("validity error"), complaints.count("ID separator already defined"))
      << complaints.toStdString();
}

TEST_F(AEAnnotationHTMLGeneratorTest, HighlightCSSAndHelpers) {
  for (NSInteger style : {0, 1, 3, 6})
    EXPECT_EQ(AEAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(style, true), "text-decoration:underline;");
  EXPECT_EQ(AEAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(0), "background-color:none;");
  EXPECT_EQ(AEAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(6), "background-color:none;");
  EXPECT_TRUE(AEAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(2).startsWith("background-color: #cae1fe;"));

  QString document = QStringLiteral("<p><!-- %%A%% --></p><i><!-- %%A%% --></i><!-- %%B%% --><!-- %%C%% -->");
  QV::AEReplaceTemplatePlaceholder(document, QStringLiteral("<!-- %%A%% -->"), QStringLiteral("x"));
  QV::AEReplaceTemplatePlaceholder(document, QStringLiteral("<!-- %%B%% -->"), QString());
  EXPECT_EQ(document, "<p>x</p><i>x</i><!-- %%C%% -->") << "both places; nil removes; unfilled stay";

  EXPECT_EQ(QV::AEFillFormatTemplate(QStringLiteral("[%@|%@|%@]"), {QStringLiteral("%@"), QStringLiteral("b")}),
            "[%@|b|]")
      << "one pass: an inserted %@ stays";
  EXPECT_TRUE(QV::qv_stringByReplacingNewLinesWithHTMLBreaks(QString()).isNull());
  EXPECT_EQ(QV::qv_stringByReplacingNewLinesWithHTMLBreaks(QStringLiteral("a\n\nb")), "a<br>\n<br>\nb");
  EXPECT_EQ(QV::base64ImageNamed(QStringLiteral("no-such-picture.png")), "data:image/png;base64,");
}

// Stored HTML read into the editor's text and written back: the two directions agree on the
// editor's vocabulary, and what they drop or escape is dropped or escaped on both sides.

#include "RichTextFixtures.h"

#include "LumoraTest.h"

#include <gtest/gtest.h>

using namespace lumora::test;

namespace {

class RichTextHTMLTest : public LumoraTest {};

QString exported(const QString &html) {
  return LMRRichTextView::htmlStringFromAttributedString(*LMR::attributedStringByConvertingHTML(html, editorAttributes()));
}

const QString kLink = QStringLiteral("<a href= \"%1\" target= \"_blank \" data-mce-href= \"%1\">");

} // namespace

// HTML → attributed → HTML gives the canonical export; the export read again gives the same runs.
TEST_F(RichTextHTMLTest, RoundTripIsCanonical) {
  struct Case {
    const char *what;
    QString html, canonical;
  };
  const Case cases[] = {
      {"bold", "a <strong>b</strong> c", "a <strong>b</strong> c"},
      {"b element", "<b>b</b>", "<strong>b</strong>"},
      {"italic", "<em>i</em>", "<em>i</em>"},
      {"bold italic", "<strong><em>x</em></strong>", "<strong><em>x</em></strong>"},
      {"underline", "<span style=\"text-decoration: underline;\">u</span>",
       "<span style=\"text-decoration: underline;\">u</span>"},
      {"strike", "<span style=\"text-decoration: line-through;\">s</span>",
       "<span style=\"text-decoration: line-through;\">s</span>"},
      {"highlight of another colour", "<span style=\"background-color: #00ff00;\">h</span>",
       "<span style=\"background-color: yellow;\">h</span>"},
      {"http link", kLink.arg("http://example.org/a?b=1&amp;c=2") + "x</a>",
       kLink.arg("http://example.org/a?b=1&amp;c=2") + "x</a>"},
      {"mailto link", "<a href=\"mailto:t@example.org\">mail</a>", kLink.arg("mailto:t@example.org") + "mail</a>"},
      {"javascript link dropped, text kept", "<a href=\"javascript:alert(1)\">run</a> me", "run me"},
      {"file link dropped", "<a href=\"file:///etc/passwd\">f</a>", "f"},
      {"quote in a link escaped", "<a href=\"http://example.org/it's\">q</a>",
       kLink.arg("http://example.org/it&#39;s") + "q</a>"},
      {"bulleted", "<ul><li>one</li><li>two</li></ul>", "<ul><li>one</li><li>two</li></ul>"},
      {"numbered", "<ol><li>one</li><li>two</li></ol>", "<ol><li>one</li><li>two</li></ol>"},
      {"numbered then bulleted", "<ol><li>a</li></ol><ul><li>b</li></ul>", "<ol><li>a</li></ol><ul><li>b</li></ul>"},
      {"text around a list", "Hello<br><ul><li>one</li></ul>Bye", "Hello<br><ul><li>one</li></ul>Bye"},
      {"empty item", "<ul><li></li><li>b</li></ul>", "<ul><li></li><li>b</li></ul>"},
      {"styles inside an item", "<ol><li><strong>b</strong> t</li></ol>", "<ol><li><strong>b</strong> t</li></ol>"},
      {"entities", "&amp; &lt;b&gt; &quot;q&quot; &eacute;&#8364;", "&amp; &lt;b&gt; \"q\" \u00e9\u20ac"},
      {"break inside bold", "<strong>Hello<br></strong><ul><li>x</li></ul>", "<strong>Hello<br></strong><ul><li>x</li></ul>"},
      {"two breaks", "a<br><br>b", "a<br><br>b"},
  };
  for (const Case &c : cases) {
    const QString once = exported(c.html);
    EXPECT_EQ(once, c.canonical) << c.what;
    // The canonical form is a fixed point, and the runs survive it.
    EXPECT_EQ(exported(once), once) << c.what;
    const auto read = LMR::attributedStringByConvertingHTML(c.html, editorAttributes());
    const auto again = LMR::attributedStringByConvertingHTML(once, editorAttributes());
    EXPECT_EQ(describeRuns(*again), describeRuns(*read)) << c.what;
  }
}

// Text the editor made, written and read back, keeps every run's styles.
TEST_F(RichTextHTMLTest, EditorTextSurvivesExportAndImport) {
  const auto text = listText({QStringLiteral("Intro"), QStringLiteral("\t1.\tfirst"), QStringLiteral("\t2.\tsecond"),
                              QStringLiteral("\t\u2022\tdot"), QStringLiteral("end <&>")});
  text->addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(16)), {0, 3});
  text->addAttribute(NSObliquenessAttributeName, 0.25, {2, 3});
  text->addAttribute(NSUnderlineStyleAttributeName, 1, {12, 3});
  text->addAttribute(NSBackgroundColorAttributeName, QVariant::fromValue(UIColor::redColor()), {23, 3});
  text->addAttribute(NSLinkAttributeName, QVariant::fromValue(NSURL::URLWithString("https://example.org/")), {34, 3});
  const QString html = LMRRichTextView::htmlStringFromAttributedString(*text);
  EXPECT_EQ(html.toStdString(), "<strong>In</strong><strong><em>t</em></strong><em>ro</em><br><ol><li>fi<span "
                                "style=\"text-decoration: underline;\">rst</span></li><li>sec<span "
                                "style=\"background-color: yellow;\">ond</span></li></ol><ul><li>dot</li></ul>" +
                                    kLink.arg("https://example.org/").toStdString() + "end</a> &lt;&amp;&gt;");
  const auto back = LMR::attributedStringByConvertingHTML(html, editorAttributes());
  EXPECT_EQ(back->string(), text->string());
  // The highlight comes back in the set's yellow, the rest as written.
  text->addAttribute(NSBackgroundColorAttributeName, QVariant::fromValue(UIColor::yellowColor()), {23, 3});
  EXPECT_EQ(describeRuns(*back), describeRuns(*text));
}

// What the export writes for text the import never makes.
TEST_F(RichTextHTMLTest, ExportOfEdgeTexts) {
  struct Case {
    const char *what;
    NSMutableAttributedStringPtr text;
    QString html;
  };
  auto plain = [](const QString &s) { return std::make_shared<NSMutableAttributedString>(s); };
  auto boldThenBoldItalic = plain("ab");
  boldThenBoldItalic->addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(16)), {0, 2});
  boldThenBoldItalic->addAttribute(NSObliquenessAttributeName, 0.25, {1, 1});
  auto scriptLink = plain("go");
  scriptLink->addAttribute(NSLinkAttributeName, QVariant::fromValue(NSURL::URLWithString("javascript:x()")), {0, 2});
  auto quotedLink = plain("q");
  quotedLink->addAttribute(NSLinkAttributeName, QStringLiteral("http://e.org/?a=b&c='d'"), {0, 1});
  const Case cases[] = {
      {"empty", plain(""), ""},
      {"two line feeds", plain("one\n\ntwo"), "one<br><br>two"},
      {"every line break character", plain(QString::fromUtf16(u"a\rb\u2028c\u0085d")), "a<br>b<br>c<br>d"},
      {"markup in text", plain("<b>&amp;"), "&lt;b&gt;&amp;amp;"},
      {"tab bullet tab without list stops", plain("\t\u2022\tnot a list"), "\t\u2022\tnot a list"},
      {"list ending the text with a line feed", listText({"\t\u2022\ta", ""}), "<ul><li>a</li></ul>"},
      {"0. item is a bullet", listText({"\t1.\ta", "\t0.\tb"}), "<ol><li>a</li></ol><ul><li>b</li></ul>"},
      {"adjacent bold runs", boldThenBoldItalic, "<strong>a</strong><strong><em>b</em></strong>"},
      {"script link written as text", scriptLink, "go"},
      {"quotes in a link", quotedLink, kLink.arg("http://e.org/?a=b&amp;c=&#39;d&#39;") + "q</a>"},
  };
  for (const Case &c : cases) EXPECT_EQ(LMRRichTextView::htmlStringFromAttributedString(*c.text), c.html) << c.what;
}

// The conversion's own choices: faces and sizes from the set, keys it lacks left alone, blank and
// unreadable input, hostile depth.
TEST_F(RichTextHTMLTest, ConversionFacesKeysAndHostileInput) {
  const auto bold = LMR::attributedStringByConvertingHTML("<strong>w</strong>", editorAttributes());
  auto font = bold->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>();
  EXPECT_EQ(font->fontName(), ".HelveticaNeueInterface-MediumP4");
  EXPECT_EQ(font->pointSize(), 16);

  const auto italic = LMR::attributedStringByConvertingHTML("<em>w</em>", editorAttributes());
  font = italic->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>();
  EXPECT_EQ(font->fontName(), UIFont::systemFontOfSize(16)->fontName());
  EXPECT_EQ(italic->attributeAtIndex(NSObliquenessAttributeName, 0).toDouble(), 0.25);

  QVariantMap sparse = editorAttributes();
  sparse.remove(LMR::kEDBoldStyle);
  sparse.remove(NSUnderlineStyleAttributeName);
  sparse.remove(NSObliquenessAttributeName);
  const auto mixed = LMR::attributedStringByConvertingHTML("<b><i>x</i></b><u>y</u>", sparse);
  EXPECT_EQ(mixed->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>()->pointSize(), 18);
  EXPECT_FALSE(mixed->attributeAtIndex(NSObliquenessAttributeName, 0).isValid()) << "no obliqueness to give";
  EXPECT_EQ(mixed->attributeAtIndex(NSUnderlineStyleAttributeName, 1).toInt(), NSUnderlineStyleSingle)
      << "the importer's underline stays";

  for (const char *blank : {"", "   ", "\n\t"})
    EXPECT_EQ(LMR::attributedStringByConvertingHTML(blank, editorAttributes())->length(), 0u) << blank;
  // Read as nothing: its text is shown rather than an empty page.
  EXPECT_EQ(LMR::attributedStringByConvertingHTML("<noscript>Week 1</noscript>", editorAttributes())->string(),
            "Week 1");

  const auto malformed = LMR::attributedStringByConvertingHTML("<p>a <b>b <i>c</p> d</b> &bogus; &#xZZ; <", editorAttributes());
  EXPECT_TRUE(malformed->string().startsWith("a b c")) << malformed->string().toStdString();

  QString deep;
  for (int i = 0; i < 10000; ++i) deep += "<span style=\"text-decoration: underline;\">";
  deep += "deep &amp; deeper";
  // Deeper than the reader goes: the text is kept, the markup given up.
  const auto nested = LMR::attributedStringByConvertingHTML(deep + "<p>after</p>", editorAttributes());
  EXPECT_EQ(nested->string(), "deep & deeperafter");
}

#include "LumoraTest.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSURL.h"

#include <QStringEncoder>

using namespace lumora::test;

class NSAttributedStringHTMLTest : public LumoraTest {
protected:
  static NSAttributedStringPtr import(const QString &html) {
    NSErrorPtr error;
    const NSAttributedStringPtr text = NSAttributedStringInitWithData(
        html.toUtf8(), {{NSDocumentTypeDocumentAttribute, NSHTMLTextDocumentType}}, nullptr, &error);
    EXPECT_FALSE(error);
    return text;
  }
};

TEST_F(NSAttributedStringHTMLTest, TextOfTheDocument) {
  const struct {
    const char *html;
    const char *text;
  } cases[] = {
      {"<p>one</p><p>two</p>", "one\ntwo"},
      {"a  \n b<br>c", "a b\nc"},
      {"<div> <p> inner </p> </div>tail", "inner\ntail"},
      {"<ul><li>a</li><li>b</li></ul>", "\t\u2022\ta\n\t\u2022\tb"},
      {"<pre>a  b\n c</pre>", "a  b\n c"},
      {"one<br>", "one\n"},
      {"<head><title>T</title><style>p{}</style></head><body><script>s()</script>hi</body>", "hi"},
      {"Caf&eacute; &amp; &#8364;", "Caf\u00E9 & \u20AC"},
      {"<!-- note -->", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    const NSAttributedStringPtr text = import(QString::fromUtf8(c.html));
    ASSERT_TRUE(text) << c.html;
    EXPECT_EQ(text->string(), QString::fromUtf8(c.text)) << c.html;
  }
}

TEST_F(NSAttributedStringHTMLTest, LinksFontsAndEncodings) {
  const NSAttributedStringPtr text = import(
      QStringLiteral("<b>bold</b> <i>it</i> <a href=\" http://example.com/x \">link</a> <a href=\"/here\">r</a>"));
  ASSERT_TRUE(text);
  ASSERT_EQ(text->string(), QStringLiteral("bold it link r"));
  const auto fontAt = [&](NSUInteger i) { return text->attributeAtIndex(NSFontAttributeName, i).value<UIFontPtr>(); };
  ASSERT_TRUE(fontAt(0) && fontAt(5) && fontAt(4));
  EXPECT_TRUE(fontAt(0)->qFont().bold());
  EXPECT_FALSE(fontAt(0)->qFont().italic());
  EXPECT_TRUE(fontAt(5)->qFont().italic());
  EXPECT_FALSE(fontAt(4)->qFont().bold() || fontAt(4)->qFont().italic());
  EXPECT_FALSE(text->attributeAtIndex(NSLinkAttributeName, 4).isValid());
  NSRange linkRange{};
  const NSURL link = text->attributeAtIndex(NSLinkAttributeName, 8, &linkRange).value<NSURL>();
  EXPECT_EQ(link.host(), QStringLiteral("example.com"));
  EXPECT_EQ(linkRange.location, 8u);
  EXPECT_EQ(linkRange.length, 4u);
  EXPECT_EQ(text->attributeAtIndex(NSLinkAttributeName, 13).value<NSURL>().path(), QStringLiteral("/here"));

  // A byte-order mark decides the encoding, whatever the document declares.
  QStringEncoder utf16(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
  const QByteArray bytes = utf16.encode(QStringLiteral("<meta charset=\"iso-8859-1\"><p>\u00E9\u4E2D</p>"));
  QVariantMap documentAttributes;
  const NSAttributedStringPtr decoded = NSAttributedStringInitWithData(bytes, {}, &documentAttributes, nullptr);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->string(), QStringLiteral("\u00E9\u4E2D"));
  EXPECT_EQ(documentAttributes.value(NSDocumentTypeDocumentAttribute).toString(), NSHTMLTextDocumentType);

  NSErrorPtr error;
  EXPECT_FALSE(NSAttributedStringInitWithData("plain", {{NSDocumentTypeDocumentAttribute, QStringLiteral("NSRTF")}},
                                              nullptr, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
  EXPECT_EQ(error->code(), 259);
}

// Marked text is highlighted in yellow; a style of its own still wins.
TEST_F(NSAttributedStringHTMLTest, MarkedTextHasAYellowBackground) {
  const NSAttributedStringPtr text =
      import(QStringLiteral("<p>a<mark>b</mark><mark style=\"background-color: #00ff00\">c</mark>d</p>"));
  ASSERT_TRUE(text);
  ASSERT_EQ(text->string(), QStringLiteral("abcd"));
  EXPECT_FALSE(text->attributeAtIndex(NSBackgroundColorAttributeName, 0).isValid());
  const auto background = [&](NSUInteger i) {
    return text->attributeAtIndex(NSBackgroundColorAttributeName, i).value<UIColorPtr>();
  };
  ASSERT_TRUE(background(1));
  EXPECT_TRUE(background(1)->isEqual(UIColor::yellowColor()));
  ASSERT_TRUE(background(2));
  EXPECT_TRUE(background(2)->isEqual(UIColor::colorWithRed(0, 1, 0, 1)));
  EXPECT_FALSE(text->attributeAtIndex(NSBackgroundColorAttributeName, 3).isValid());
}

TEST_F(NSAttributedStringHTMLTest, StylesListsAndEntitiesBecomeRuns) {
  const NSAttributedStringPtr text = import(QStringLiteral(
      "<p><strong>B</strong><em>I</em><b><i>X</i></b><u>u</u><s>s</s>"
      "<span style=\"text-decoration: underline; color: #ff0000; background-color: rgb(255, 255, 0)\">c</span>"
      "&amp;&lt;&eacute;&#x4E2D;</p><ul><li>one</li><li>two</li></ul><ol><li>first</li><li>second</li></ol>"
      "<img src=\"http://example.com/x.png\"><link rel=\"stylesheet\" href=\"http://example.com/s.css\">"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string(),
            QStringLiteral("BIXusc&<\u00E9\u4E2D\n\t\u2022\tone\n\t\u2022\ttwo\n\t1.\tfirst\n\t2.\tsecond"));
  const auto fontName = [&](NSUInteger i) {
    return text->attributeAtIndex(NSFontAttributeName, i).value<UIFontPtr>()->fontName().toLower();
  };
  EXPECT_TRUE(fontName(0).contains(QLatin1String("bold")));
  EXPECT_TRUE(fontName(1).contains(QLatin1String("italic")));
  EXPECT_TRUE(fontName(2).contains(QLatin1String("bold")) && fontName(2).contains(QLatin1String("italic")));
  EXPECT_FALSE(fontName(3).contains(QLatin1String("bold")) || fontName(3).contains(QLatin1String("italic")));
  EXPECT_EQ(text->attributeAtIndex(NSUnderlineStyleAttributeName, 3).toInt(), NSUnderlineStyleSingle);
  EXPECT_EQ(text->attributeAtIndex(NSStrikethroughStyleAttributeName, 4).toInt(), 1);
  EXPECT_FALSE(text->attributeAtIndex(NSUnderlineStyleAttributeName, 4).isValid());
  const QVariantMap c = text->attributesAtIndex(5);
  EXPECT_EQ(c.value(NSUnderlineStyleAttributeName).toInt(), 1);
  EXPECT_TRUE(c.value(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::redColor()));
  EXPECT_TRUE(c.value(NSBackgroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::yellowColor()));
  // List paragraphs record their list; others have no paragraph style.
  const auto listsAt = [&](qsizetype i) {
    const auto style =
        text->attributeAtIndex(NSParagraphStyleAttributeName, NSUInteger(i)).value<NSParagraphStylePtr>();
    return style ? style->textLists() : std::vector<NSTextList>{};
  };
  const QString &s = text->string();
  EXPECT_TRUE(listsAt(0).empty());
  ASSERT_EQ(listsAt(s.indexOf(QLatin1String("two"))).size(), 1u);
  EXPECT_EQ(listsAt(s.indexOf(QLatin1String("two"))).front().markerFormat, QStringLiteral("{disc}"));
  EXPECT_EQ(listsAt(s.indexOf(QLatin1String("\t2."))).front().markerFormat, QStringLiteral("{decimal}"));

  // The options' UTF-8 wins over the document's own declaration.
  const NSAttributedStringPtr utf8 =
      NSAttributedStringInitWithData(QStringLiteral("<meta charset=\"iso-8859-1\"><p>\u00E9</p>").toUtf8(),
                                     {{NSCharacterEncodingDocumentAttribute, 4}}, nullptr, nullptr);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->string(), QStringLiteral("\u00E9"));
}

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
      {"<ul><li>a</li><li>b</li></ul>", "a\nb"},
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

#include "LumoraTest.h"

#include "Foundation/NSURL.h"
#include "Text/NSAttributedString+QVAdditions.h"
#include "Text/NSString+QVAdditions.h"
#include "Text/QVHTMLStripper.h"

using namespace lumora::test;

class HTMLStrippingTest : public LumoraTest {};

TEST_F(HTMLStrippingTest, StripperTurnsBlocksIntoLines) {
  const struct {
    const char *html;
    bool lists;
    const char *text;
  } cases[] = {
      {"&lt;b&gt;", false, "<b>"},
      {"<p>one</p><p>two</p>", false, "one\ntwo"},
      {"<p><div>one</div></p>", false, "one"},
      {"<ul><li>a</li><li>b</li></ul>after", false, "a\nb\nafter"},
      {"<ul><li>a</li><li>b</li></ul>after", true, "a\nb\nafter"},
      {"<ol><li>a</li><ul><li>b</li></ul></ol>x", true, "a\nb\nx"},
      {"one<br>two", false, "one\ntwo"},
      {"one<br/>two", false, "one\ntwo"},
      {"one<br />two", false, "one\ntwo"},
      {"<P>caps</P>", false, "caps"},
      {"<b>bold</b> text", false, "bold text"},
      {"wo<b>rd</b>s <i>and</i>\tmore", false, "words and more"},
      {"<P>one</P><P>two</P><h1>Title</h1>text", false, "one\ntwo\nTitle\ntext"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", false, "a\nb"},
      {"  indented\n    <p>  text  </p>", false, "indented\ntext"},
      {"a &amp; b&nbsp;c", false, "a & b c"},
      {"a  b \t c \n  d  e\t\tf&amp; g", false, "a b c\nd e f& g"},
      {"lone & then a far; &copy;", false, "lone & then a far; \u00A9"},
      {"keep <!-- gone --> this", false, "keep this"},
      {"<!-- a > b <p> -->after<!-- open", false, "after"},
      {"cut <a href='x'", false, "cut"},
      {"<script>var x;</script>", false, ""},
      {"<style>p{}</style>x<SCRIPT type='t'>a<b</SCRIPT >y<script>cut", false, "xy"},
      {"&#233;&#xE9;&#XE9;&eacute;&Eacute;&hellip;&apos;&quot;&euro;", false,
       "\u00E9\u00E9\u00E9\u00E9\u00C9\u2026'\"\u20AC"},
      {"&amp;lt; &bogus; & x &#; &#x;", false, "&lt; &bogus; & x &#; &#x;"},
      {"&#0;&#x110000;&#xD800;&#128512;", false, "\uFFFD\uFFFD\uFFFD\U0001F600"},
      {"&amp<b>;x &#38<i>; &<p>x", false, "&amp;x &#38; &\nx"},
  };
  for (const auto &c : cases) {
    QVHTMLStripper stripper;
    stripper.setConvertListItems(c.lists);
    EXPECT_EQ(stripper.stripHTMLString(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
  }
  QVHTMLStripper stripper;
  EXPECT_TRUE(stripper.stripHTMLString(QString()).isNull());
}

// Text is scanned several characters at a time: each rule must hold wherever in a block its
// characters fall, a pair of spaces split across two blocks included, and characters past
// Latin-1 whose low byte is a space, "&", "<", a tab or a line break are plain characters.
TEST_F(HTMLStrippingTest, SpacesAndReferencesAtEveryPositionOfTheScan) {
  const struct {
    const char *tail, *text;
  } cases[] = {
      {"  y", " y"},          {" \t y", " y"},         {"\n  z", "\nz"},      {" \n z", "\nz"},
      {"& y", "& y"},         {" &amp; y", " & y"},    {"&amp;&lt;", "&<"},     {"&nbsp; y", " y"},
      {"&bogus;  y", "&bogus; y"}, {"\t\ty", " y"},   {" y  ", " y"},          {"  ", ""},
      {"\u0120\u0120\u0126\u013C\u0109\u010Ay", "\u0120\u0120\u0126\u013C\u0109\u010Ay"},
      {"\u2020  \uFF20&amp;y", "\u2020 \uFF20&y"},
  };
  for (int lead = 0; lead < 40; ++lead) {
    const QString words = QString(lead, QLatin1Char('w'));
    for (const auto &c : cases) {
      const QString html = QStringLiteral("<p>") + words + QString::fromUtf8(c.tail) + QStringLiteral("</p>");
      EXPECT_EQ(QVHTMLStripper().stripHTMLString(html), (words + QString::fromUtf8(c.text)).trimmed())
          << lead << " " << c.tail;
    }
  }
}

TEST_F(HTMLStrippingTest, BodyExtraction) {
  QVHTMLStripper stripper;
  const QString plain = QStringLiteral("<html><head><title>T</title></head><body> <p>Hi</p> </body></html>");
  EXPECT_EQ(stripper.htmlBody(plain), QStringLiteral("<p>Hi</p> "));
  EXPECT_EQ(QVHTMLStripper::extractPlainTextBody(plain), QStringLiteral("Hi"));
  const QString classed =
      QStringLiteral("<html><head><title>T</title></head><body class=\"x\"><p>Hi</p></body></html>");
  EXPECT_EQ(stripper.htmlBody(classed), QStringLiteral("<p>Hi</p>"));
  EXPECT_EQ(QVHTMLStripper::extractPlainTextBody(classed), QStringLiteral("Hi"));
  const QString scripted = QStringLiteral("<HTML><head><script>leak()</script><title>T</title></head>\n"
                                          "<BODY bgcolor=\"white\"\nonload='f()'><p>Hi</p><script>no()</script>"
                                          "</Body></HTML>");
  EXPECT_EQ(QVHTMLStripper::extractPlainTextBody(scripted), QStringLiteral("Hi"));
  // A tag that only starts like the body's is none.
  const QString guarded = QStringLiteral("<bodyguard>x</bodyguard>");
  EXPECT_EQ(stripper.htmlBody(guarded), guarded);
  // An empty body is the body: the head's text stays out.
  EXPECT_EQ(QVHTMLStripper::extractPlainTextBody(QStringLiteral("<head><title>T</title></head><body>  </body>")),
            QString());
  EXPECT_TRUE(QVHTMLStripper::extractPlainTextBody(QString()).isNull());
}

TEST_F(HTMLStrippingTest, TextContentOfParsedHTML) {
  const struct {
    const char *html;
    const char *text;
  } cases[] = {
      {"<p>Caf&eacute; &amp; <b>bar</b></p>", "Café & bar"},
      {"<div>a<!-- note -->b</div>", "ab"},
      {"  plain  ", "plain"},
      {"<p>one<script>alert(1)</script><style>p{}</style>two</p>", "onetwo"},
      {"<img src=\"http://127.0.0.1:1/x.png\"><iframe src=\"file:///etc/passwd\"></iframe>ok", "ok"},
      {"&#8364;5", "€5"},
      {"&#xE9;&hellip;&apos;&Eacute;&nbsp;", "\u00E9\u2026'\u00C9"},
      {"<html><head><title>T</title><script>s()</script></head><body class=\"x\"><p>one</p><p>two</p></body></html>",
       "one\ntwo"},
      {"wo<b>rd</b>s <i>and</i> more", "words and more"},
      {"<div>a<!-- <p>not</p> -->b</div>", "ab"},
      {"<table><tr><td>a</td><td>b </td></tr></table>tail", "a\nb\ntail"},
      {"one<br>two", "one\ntwo"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(QV::stringByStrippingHTML(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
  }
  EXPECT_EQ(QV::stringByStrippingHTML(QString()), QString());
  EXPECT_EQ(QV::stringByStrippingHTML(QStringLiteral("")), QStringLiteral(""));
}

TEST_F(HTMLStrippingTest, HTMLDetection) {
  const struct {
    const char *text;
    bool html;
  } cases[] = {
      {"<b>x</b>", true},      {"caf&eacute;", true}, {"CAF&EACUTE;", true}, {"&#233;", true},
      {"it&apos;s", true},     {"a < b", false},      {"<\n>", false},       {"&notanentity;", false},
      {"fish & chips", false}, {"&diams;", true},     {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(QV::hasHTML(QString::fromUtf8(c.text)), c.html) << c.text;
}

TEST_F(HTMLStrippingTest, SafeAttributedStringKeepsOnlyLinksToHosts) {
  const QString html = QStringLiteral(
      "<b>Hi</b> <a href=\"https://example.com/a\">there</a> <a href=\"/local\">here</a> <a href=\"x.html\">rel</a>");
  const NSAttributedStringPtr safe = QV::safeAttributedStringWithHTML(html);
  ASSERT_TRUE(safe);
  ASSERT_EQ(safe->string(), QStringLiteral("Hi there here rel"));
  for (const auto &run : safe->runs()) {
    const bool inThere = run.location >= 3 && run.location + run.length <= 8;
    EXPECT_EQ(run.attributes.keys(), inThere ? QStringList{NSLinkAttributeName} : QStringList{}) << run.location;
  }
  EXPECT_EQ(safe->attributeAtIndex(NSLinkAttributeName, 3).value<NSURL>().host(), QStringLiteral("example.com"));

  // Given attributes replace everything, the kept link included.
  const QVariantMap given{{QStringLiteral("k"), 1}};
  const NSAttributedStringPtr styled = QV::safeAttributedStringWithHTML(html, given);
  ASSERT_TRUE(styled);
  ASSERT_EQ(styled->runs().size(), 1u);
  EXPECT_EQ(styled->runs()[0].attributes, given);
  EXPECT_EQ(styled->runs()[0].length, styled->length());

  EXPECT_FALSE(QV::safeAttributedStringWithHTML(QString()));
  const NSAttributedStringPtr empty = QV::safeAttributedStringWithHTML(QStringLiteral(""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length(), 0u);
}

TEST_F(HTMLStrippingTest, TrimmingKeepsAttributes) {
  NSMutableAttributedString text(QStringLiteral(" \n ab\U0001F600 \t"));
  text.addAttribute(QStringLiteral("k"), 7, {3, 1});
  const NSCharacterSet blank = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  const NSAttributedStringPtr trimmed = QV::attributedStringByTrimmingCharactersInCharacterSet(text, blank);
  EXPECT_EQ(trimmed->string(), QStringLiteral("ab\U0001F600"));
  EXPECT_EQ(trimmed->attributeAtIndex(QStringLiteral("k"), 0).toInt(), 7);
  EXPECT_FALSE(trimmed->attributeAtIndex(QStringLiteral("k"), 1).isValid());
  // A set holding the emoji trims both of its code units, never one half.
  const NSAttributedStringPtr noEmoji = QV::attributedStringByTrimmingCharactersInCharacterSet(
      *trimmed, NSCharacterSet::characterSetWithCharactersInString(QStringLiteral("\U0001F600")));
  EXPECT_EQ(noEmoji->string(), QStringLiteral("ab"));
  for (const char *all : {" \n\t ", ""}) {
    EXPECT_EQ(QV::attributedStringByTrimmingCharactersInCharacterSet(NSAttributedString(QString::fromUtf8(all)), blank)
                  ->length(),
              0u);
  }
}

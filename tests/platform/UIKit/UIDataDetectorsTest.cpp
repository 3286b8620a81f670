#include "LumoraTest.h"

#include "Foundation/NSAttributedString.h"
#include "UIKit/UIDataDetectors.h"

using namespace lumora::test;

class UIDataDetectorsTest : public LumoraTest {};

TEST_F(UIDataDetectorsTest, LinksAndPhoneNumbersBecomeTappableRanges) {
  const QString text = QStringLiteral("See https://example.com/a?b=1. Or www.example.org, mail ada@example.edu "
                                      "or call +1 (555) 123-4567 by 2014; room 12.");
  struct Expected {
    const char *shown;
    const char *url;
    UIDataDetectorTypes type;
  };
  const Expected expected[] = {
      {"https://example.com/a?b=1", "https://example.com/a?b=1", UIDataDetectorTypeLink},
      {"www.example.org", "http://www.example.org", UIDataDetectorTypeLink},
      {"ada@example.edu", "mailto:ada@example.edu", UIDataDetectorTypeLink},
      {"+1 (555) 123-4567", "tel:+15551234567", UIDataDetectorTypePhoneNumber},
  };
  const auto matches = UIDataDetectorMatchesInString(text, UIDataDetectorTypeAll);
  ASSERT_EQ(matches.size(), std::size(expected));
  for (size_t i = 0; i < matches.size(); ++i) {
    SCOPED_TRACE(expected[i].shown);
    EXPECT_EQ(text.mid(qsizetype(matches[i].range.location), qsizetype(matches[i].range.length)),
              QString::fromLatin1(expected[i].shown));
    EXPECT_EQ(matches[i].url.absoluteString(), QString::fromLatin1(expected[i].url));
    EXPECT_EQ(matches[i].type, expected[i].type);
  }
  EXPECT_EQ(UIDataDetectorMatchesInString(text, UIDataDetectorTypeLink).size(), 3u);
  EXPECT_TRUE(UIDataDetectorMatchesInString(text, UIDataDetectorTypeNone).empty());

  // Linked text keeps the links it had.
  NSMutableAttributedString s(QStringLiteral("go to www.a.com or www.b.com"));
  s.addAttribute(NSLinkAttributeName, QVariant::fromValue(NSURL::URLWithString(QStringLiteral("http://kept/"))),
                 {6, 9});
  const NSAttributedStringPtr linked = UIDataDetectorLinkedString(s, UIDataDetectorTypeLink);
  EXPECT_EQ(linked->attributeAtIndex(NSLinkAttributeName, 7).value<NSURL>().absoluteString(),
            QStringLiteral("http://kept/"));
  EXPECT_EQ(linked->attributeAtIndex(NSLinkAttributeName, 20).value<NSURL>().absoluteString(),
            QStringLiteral("http://www.b.com"));
  EXPECT_FALSE(linked->attributeAtIndex(NSLinkAttributeName, 3).isValid());
}

// Each kind of link found in a text holding no other, in either case; a text with none of them
// (a bare host, a time, an at sign alone) gets no link.
TEST_F(UIDataDetectorsTest, EachKindOfLinkIsFoundInATextOfItsOwn) {
  const struct {
    const char *text, *shown;
  } cases[] = {
      {"Read HTTPS://Optics.Test/Mirrors now", "HTTPS://Optics.Test/Mirrors"},
      {"Read WWW.optics.test today", "WWW.optics.test"},
      {"Ask ada@optics.test soon", "ada@optics.test"},
      {"Mixed case wWw.optics.test", "wWw.optics.test"},
      {"Ends in http://optics.test", "http://optics.test"},
      {"optics.test at 10:30, @ada", nullptr},
      {"Half a link at the end: www", nullptr},
      {"Half a scheme at the end http:/", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromLatin1(c.text);
    const auto matches = UIDataDetectorMatchesInString(text, UIDataDetectorTypeLink);
    if (!c.shown) {
      EXPECT_TRUE(matches.empty());
      continue;
    }
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(text.mid(qsizetype(matches[0].range.location), qsizetype(matches[0].range.length)),
              QString::fromLatin1(c.shown));
    EXPECT_FALSE(matches[0].url.isNil());
  }
}

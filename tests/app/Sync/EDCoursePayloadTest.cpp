// The payload's reading rules: JSON null is missing, blank texts, trimming, server dates and
// numbers, read from JSON text as the sync parses it.

#include "LumoraTest.h"

#include "Foundation/NSJSONSerialization.h"
#include "Library/EDUtil.h"
#include "Sync/EDCoursePayload.h"

using namespace lumora::test;

namespace {

using P = EDCoursePayload;

QVariantMap parse(const char *json) { return NSJSONSerialization::JSONObjectWithData(QByteArray(json)).toMap(); }
QString s(const char *text) { return QString::fromUtf8(text); }

class EDCoursePayloadTest : public LumoraTest {};

TEST_F(EDCoursePayloadTest, NullIsMissingAndOnlyStringsAreTexts) {
  const QVariantMap record =
      parse(R"({"a": null, "b": "text", "c": 12, "d": true, "e": {"x": 1}, "f": ["one", 2, null, "three"]})");
  EXPECT_FALSE(P::value(record, s("a")).isValid());
  EXPECT_FALSE(P::value(record, s("zz")).isValid());
  EXPECT_TRUE(P::string(record, s("a")).isNull());
  EXPECT_EQ(P::string(record, s("b")), s("text"));
  EXPECT_TRUE(P::string(record, s("c")).isNull()) << "a number is no text";
  EXPECT_TRUE(P::object(record, s("a")).isEmpty());
  EXPECT_EQ(P::object(record, s("e")).value(s("x")).toInt(), 1);
  EXPECT_TRUE(P::object(record, s("b")).isEmpty());
  EXPECT_EQ(P::stringList(record, s("f")), QStringList({s("one"), s("three")}));
  EXPECT_TRUE(P::array(record, s("e")).isEmpty());
}

TEST_F(EDCoursePayloadTest, BlankAndTrimming) {
  struct Case {
    const char *text;
    bool blank;
    const char *trimmed, *trimmedOfSpacesAndTabs;
  } cases[] = {
      {"", true, "", ""},
      {" \t ", true, "", ""},
      {" a b\t", false, "a b", "a b"},
      {"\n", false, "", "\n"}, // a line break is content for the blank test
      {"\n x \r\n", false, "x", "\n x \r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(P::isBlank(s(c.text)), c.blank);
    EXPECT_EQ(P::trimmedOfWhitespaceAndNewlines(s(c.text)), s(c.trimmed));
    EXPECT_EQ(P::trimmedOfSpacesAndTabs(s(c.text)), s(c.trimmedOfSpacesAndTabs));
  }
  EXPECT_TRUE(P::isBlank(QString()));
  EXPECT_TRUE(P::trimmedString(parse(R"({"a": null})"), s("a")).isNull());
}

TEST_F(EDCoursePayloadTest, BooleansAreOnlyJSONBooleans) {
  const QVariantMap record = parse(R"({"t": true, "f": false, "n": null, "one": 1, "text": "true"})");
  EXPECT_TRUE(P::boolean(record, s("t")));
  EXPECT_FALSE(P::boolean(record, s("f")));
  EXPECT_FALSE(P::boolean(record, s("n")));
  EXPECT_FALSE(P::boolean(record, s("missing")));
  EXPECT_FALSE(P::boolean(record, s("one")));
  EXPECT_FALSE(P::boolean(record, s("text")));
  EXPECT_TRUE(P::isBoolean(record, s("f")));
  EXPECT_FALSE(P::isBoolean(record, s("one")));
  EXPECT_FALSE(P::isBoolean(record, s("n")));
}

TEST_F(EDCoursePayloadTest, NumbersAndTextsOfDigits) {
  const QVariantMap record = parse(
      R"({"i": 42, "d": 7.9, "big": 18446744073709551615, "digits": " 12 ", "word": "12a", "b": true, "n": null})");
  EXPECT_EQ(P::integer(record, s("i")), 42);
  EXPECT_EQ(P::integer(record, s("d")), 7);
  EXPECT_EQ(P::number(record, s("d")), 7.9);
  EXPECT_FALSE(P::integer(record, s("digits")));
  EXPECT_EQ(P::integer(record, s("digits"), true), 12);
  EXPECT_FALSE(P::integer(record, s("word"), true));
  EXPECT_FALSE(P::integer(record, s("b")));
  EXPECT_FALSE(P::number(record, s("b")));
  EXPECT_FALSE(P::integer(record, s("n")));
  EXPECT_EQ(P::unsigned64FromDecimalText(s("18446744073709551615")), 18446744073709551615ull);
  EXPECT_EQ(P::unsigned64FromDecimalText(s("12a")), 0u);
  EXPECT_EQ(P::unsigned64FromDecimalText(QString()), 0u);
}

TEST_F(EDCoursePayloadTest, DatesInAnotherLayoutAreMissing) {
  const QVariantMap record = parse(R"({"ok": "2014-02-01T08:30:00.000 -0800", "noMillis": "2014-02-01T08:30:00 -0800",
    "iso": "2014-02-01T16:30:00Z", "empty": "", "number": 1391272200, "null": null})");
  auto date = P::date(record, s("ok"));
  ASSERT_TRUE(date);
  EXPECT_EQ(date->timeIntervalSince1970(), 1391272200);
  for (const char *key : {"noMillis", "iso", "empty", "number", "null", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(P::date(record, s(key)));
  }
}

TEST_F(EDCoursePayloadTest, TheServerLayoutReadsAsTheFormatterReadsIt) {
  for (const char *text :
       {"2014-02-01T08:30:00.000 -0800", "2016-02-29T23:59:59.999 +0000", "1969-12-31T23:59:59.001 +0530",
        "2001-01-01T00:00:00.000 +0000", "2014-12-29T12:00:00.123 -1130", "2014-02-30T08:30:00.000 -0800",
        "2014-13-01T08:30:00.000 -0800", "2014-02-01T24:30:00.000 -0800", "2014-02-01T08:30:00.000 -08:0",
        "2014-02-01 08:30:00.000 -0800", "2014-02-01T08:30:00.000 +0860"}) {
    SCOPED_TRACE(text);
    const auto fast = P::dateForString(s(text));
    const auto formatter = EDUtil::dateForQXServerFormattedString(s(text));
    ASSERT_EQ(bool(fast), bool(formatter));
    if (fast) {
      EXPECT_EQ(fast->timeIntervalSinceReferenceDate(), formatter->timeIntervalSinceReferenceDate());
    }
  }
}

} // namespace

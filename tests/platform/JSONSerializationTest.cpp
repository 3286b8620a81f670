#include "LumoraTest.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNull.h"

#include <limits>

using namespace lumora::test;

class JSONSerializationTest : public LumoraTest {};

TEST_F(JSONSerializationTest, ReadsValuesWithTheirKinds) {
  const QByteArray text = R"({"big":9223372036854775807,"ubig":18446744073709551615,"neg":-9223372036854775808,)"
                          R"("real":1.5e3,"t":true,"n":null,"s":"a\/b \u00e9\ud83d\ude00\né\tz","list":[1,[],{}]})";
  NSErrorPtr error;
  const QVariantMap m = NSJSONSerialization::JSONObjectWithData(text, 0, &error).toMap();
  ASSERT_FALSE(error);
  EXPECT_EQ(m.value(QStringLiteral("big")).metaType().id(), QMetaType::LongLong);
  EXPECT_EQ(m.value(QStringLiteral("big")).toLongLong(), std::numeric_limits<qint64>::max());
  EXPECT_EQ(m.value(QStringLiteral("ubig")).toULongLong(), std::numeric_limits<quint64>::max());
  EXPECT_EQ(m.value(QStringLiteral("neg")).toLongLong(), std::numeric_limits<qint64>::min());
  EXPECT_EQ(m.value(QStringLiteral("real")).metaType().id(), QMetaType::Double);
  EXPECT_EQ(m.value(QStringLiteral("real")).toDouble(), 1500.0);
  EXPECT_EQ(m.value(QStringLiteral("t")).metaType().id(), QMetaType::Bool);
  EXPECT_TRUE(NSNull::isNull(m.value(QStringLiteral("n"))));
  EXPECT_EQ(m.value(QStringLiteral("s")).toString(), QStringLiteral("a/b é😀\né\tz"));
  EXPECT_EQ(m.value(QStringLiteral("list")).toList().size(), 3);

  // Fragments only with the option.
  EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData("42", 0, &error).isValid());
  ASSERT_TRUE(error);
  EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(" 42 ", NSJSONReadingAllowFragments).toLongLong(), 42);
  EXPECT_EQ(NSJSONSerialization::JSONObjectWithData("\"x\"", NSJSONReadingAllowFragments).toString(),
            QStringLiteral("x"));
  EXPECT_TRUE(NSNull::isNull(NSJSONSerialization::JSONObjectWithData("null", NSJSONReadingAllowFragments)));
}

TEST_F(JSONSerializationTest, MalformedTextGivesAnErrorWithAReason) {
  const char *bad[] = {"",
                       "{",
                       "[1,]",
                       "{\"a\" 1}",
                       "{a:1}",
                       "[01]",
                       "[1.]",
                       "[-]",
                       "[\"\\x\"]",
                       "[\"\\ud800\"]",
                       "[\"a\nb\"]",
                       "[1] x",
                       "[tru]",
                       "\xff\xfe",
                       "[\"\xc3\x28\"]",
                       "[NaN]",
                       "[1e999]",
                       "{\"a\":}",
                       "[\"\xc3\xa9\\n\xc3\x28\"]"};
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    NSErrorPtr error;
    EXPECT_FALSE(
        NSJSONSerialization::JSONObjectWithData(QByteArray(text), NSJSONReadingAllowFragments, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), 3840);
    EXPECT_FALSE(error->userInfo().value(NSDebugDescriptionErrorKey).toString().isEmpty());
  }
  // Deep nesting stops with an error rather than exhausting the stack.
  NSErrorPtr error;
  EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(QByteArray(100000, '['), 0, &error).isValid());
  EXPECT_TRUE(error);
}

TEST_F(JSONSerializationTest, WritesCompactAndPretty) {
  const QVariantMap object{{QStringLiteral("b"), QVariantList{1, 2.5, true, NSNull::null()}},
                           {QStringLiteral("a"), QStringLiteral("x/\"y\"\t")},
                           {QStringLiteral("u"), qulonglong(18446744073709551615ULL)}};
  EXPECT_EQ(NSJSONSerialization::dataWithJSONObject(object),
            QByteArray(R"({"a":"x\/\"y\"\t","b":[1,2.5,true,null],"u":18446744073709551615})"));
  EXPECT_EQ(NSJSONSerialization::dataWithJSONObject(QVariantMap{{QStringLiteral("k"), QVariantList{1}}},
                                                    NSJSONWritingPrettyPrinted),
            QByteArray("{\n  \"k\" : [\n    1\n  ]\n}"));
  EXPECT_EQ(NSJSONSerialization::dataWithJSONObject(QStringLiteral("a/b"), NSJSONWritingFragmentsAllowed |
                                                                               NSJSONWritingWithoutEscapingSlashes),
            QByteArray("\"a/b\""));

  const QVariant invalid[] = {QStringLiteral("top-level"), QVariantList{std::nan("")}, QVariantList{QByteArray("x")},
                              QVariantList{QVariant()}};
  for (const QVariant &v : invalid) {
    NSErrorPtr error;
    EXPECT_TRUE(NSJSONSerialization::dataWithJSONObject(v, 0, &error).isEmpty());
    EXPECT_TRUE(error);
    EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(v));
  }
  EXPECT_TRUE(NSJSONSerialization::isValidJSONObject(object));
}

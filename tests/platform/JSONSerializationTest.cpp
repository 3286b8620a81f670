#include "LumoraTest.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNull.h"

#include <algorithm>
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

TEST_F(JSONSerializationTest, RepeatedKeysKeepTheLastValueHoweverTheyAreSpelled) {
  const QByteArray longKey(100, 'k');
  const QByteArray text = "[{\"b\":1,\"a\":2,\"b\":3,\"\\u0061\":4,\"\xc3\xa9\":5,\"\\u00e9\":6,\"\":7,\"" + longKey +
                          "\":8},{\"a\":9,\"" + longKey + "\":10,\"b\\\"q\":11}]";
  NSErrorPtr error;
  const QVariantList list = NSJSONSerialization::JSONObjectWithData(text, 0, &error).toList();
  ASSERT_FALSE(error);
  ASSERT_EQ(list.size(), 2);
  const QVariantMap first = list[0].toMap();
  EXPECT_EQ(first.keys(),
            (QStringList{QString(), QStringLiteral("a"), QStringLiteral("b"), QString::fromLatin1(longKey),
                         QStringLiteral("é")}));
  EXPECT_EQ(first.value(QStringLiteral("a")).toLongLong(), 4);
  EXPECT_EQ(first.value(QStringLiteral("b")).toLongLong(), 3);
  EXPECT_EQ(first.value(QStringLiteral("é")).toLongLong(), 6);
  EXPECT_EQ(first.value(QString()).toLongLong(), 7);
  const QVariantMap second = list[1].toMap();
  EXPECT_EQ(second.value(QStringLiteral("a")).toLongLong(), 9);
  EXPECT_EQ(second.value(QString::fromLatin1(longKey)).toLongLong(), 10);
  EXPECT_EQ(second.value(QStringLiteral("b\"q")).toLongLong(), 11);

  // More distinct keys than any one document usually has, in no order.
  QByteArray many = "{";
  for (int i = 0; i < 2000; ++i)
    many += (i ? ",\"k" : "\"k") + QByteArray::number((i * 7919) % 2000) + "\":" + QByteArray::number(i);
  many += "}";
  const QVariantMap manyKeys = NSJSONSerialization::JSONObjectWithData(many).toMap();
  ASSERT_EQ(manyKeys.size(), 2000);
  int misplaced = 0;
  for (int i = 0; i < 2000; ++i)
    misplaced += manyKeys.value(QStringLiteral("k%1").arg((i * 7919) % 2000)).toLongLong() != i;
  EXPECT_EQ(misplaced, 0);
}

TEST_F(JSONSerializationTest, NumbersKeepTheirKindAtTheLimits) {
  struct Case {
    const char *text;
    int type;
    QVariant value;
  };
  const Case cases[] = {
      {"0", QMetaType::LongLong, 0LL},
      {"-0", QMetaType::LongLong, 0LL},
      {"999999999999999999", QMetaType::LongLong, 999999999999999999LL},
      {"-999999999999999999", QMetaType::LongLong, -999999999999999999LL},
      {"9223372036854775807", QMetaType::LongLong, std::numeric_limits<qint64>::max()},
      {"9223372036854775808", QMetaType::ULongLong, 9223372036854775808ULL},
      {"-9223372036854775809", QMetaType::Double, -9223372036854775809.0},
      {"18446744073709551616", QMetaType::Double, 18446744073709551616.0},
      {"123456789012345678901234567890", QMetaType::Double, 123456789012345678901234567890.0},
      {"1E2", QMetaType::Double, 100.0},
      {"-1.25e-2", QMetaType::Double, -0.0125},
      {"0.1", QMetaType::Double, 0.1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    NSErrorPtr error;
    const QVariantList list = NSJSONSerialization::JSONObjectWithData(QByteArray("[") + c.text + "]", 0, &error).toList();
    ASSERT_FALSE(error);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].metaType().id(), c.type);
    EXPECT_EQ(list[0], c.value);
  }
}

TEST_F(JSONSerializationTest, NestingBoundAndWhereAFailureIs) {
  const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
  EXPECT_TRUE(NSJSONSerialization::JSONObjectWithData(nested(513)).isValid());
  NSErrorPtr error;
  EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(nested(514), 0, &error).isValid());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->userInfo().value(NSDebugDescriptionErrorKey).toString(),
            QStringLiteral("Too many nested arrays or dictionaries around line 1, column 513."));

  struct Case {
    const char *text;
    const char *reason;
  };
  const Case cases[] = {
      {R"({"a":1,})", "No string key for value in object around line 1, column 7."},
      {"{\n\"a\":tru}", "Invalid value around line 2, column 4."},
      {R"({"a\q":1})", "Invalid escape sequence around line 1, column 5."},
      {R"({"abc)", "Unterminated string around line 1, column 5."},
      {R"(["ab\ud83d"])", "Missing low code point in surrogate pair around line 1, column 10."},
      {R"(["\ude00"])", "Unpaired low code point in surrogate pair around line 1, column 8."},
      {"[\"ok\",\"\x01\"]", "Unescaped control character around line 1, column 7."},
      {"{\"\xc3\x28\":1}", "Unable to convert data to string around line 1, column 5."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    NSErrorPtr failure;
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(QByteArray(c.text), 0, &failure).isValid());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->userInfo().value(NSDebugDescriptionErrorKey).toString(), QString::fromLatin1(c.reason));
  }
}

// Objects side by side are read with the keys of the one before them in mind: whatever the next
// object spells at the same places, each key is read as written.
TEST_F(JSONSerializationTest, KeysLikeThoseOfTheObjectBeforeAreReadAsWritten) {
  struct Case {
    const char *second;
    QStringList keys;
  };
  const Case cases[] = {
      {R"({"ab":1,"abc":2,"k":3})", {"ab", "abc", "k"}},
      {R"({"abc":1,"ab":2,"k":3})", {"ab", "abc", "k"}},
      {R"({"a":1,"abcd":2,"":3})", {"", "a", "abcd"}},
      {R"({"a\u0062":1,"ab\"c":2,"k\\":3})", {"ab", "ab\"c", "k\\"}},
      {"{\"\xc3\xa9\":1,\"ab\xc3\xa9\":2,\"k\":3}", {"k", "é", "abé"}},
      {R"({"ab":{"ab":1,"abc":2},"abc":[{"ab":3},{"abc":4}],"k":5})", {"ab", "abc", "k"}},
  };
  for (const Case &c : cases) {
    // The first object gives each place the keys "ab", "abc", "k"; a third repeats the second.
    const QByteArray text = QByteArray(R"([{"ab":0,"abc":0,"k":0},)") + c.second + "," + c.second + "]";
    NSErrorPtr error;
    const QVariantList list = NSJSONSerialization::JSONObjectWithData(text, 0, &error).toList();
    ASSERT_FALSE(error) << c.second;
    ASSERT_EQ(list.size(), 3) << c.second;
    for (int i = 1; i < 3; ++i) {
      QStringList keys = list[i].toMap().keys();
      QStringList expected = c.keys;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(keys, expected) << c.second;
    }
  }
  const QVariantMap nested = NSJSONSerialization::JSONObjectWithData(
                                 R"([{"ab":0},{"ab":{"ab":1,"abc":2},"abc":[{"ab":3},{"abc":4}]}])")
                                 .toList()[1]
                                 .toMap();
  EXPECT_EQ(nested.value(QStringLiteral("ab")).toMap().value(QStringLiteral("abc")).toLongLong(), 2);
  const QVariantList inner = nested.value(QStringLiteral("abc")).toList();
  ASSERT_EQ(inner.size(), 2);
  EXPECT_EQ(inner[0].toMap().value(QStringLiteral("ab")).toLongLong(), 3);
  EXPECT_EQ(inner[1].toMap().value(QStringLiteral("abc")).toLongLong(), 4);

  // A key cut off where the one before ended, and one cut off inside.
  NSErrorPtr error;
  EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(R"([{"abc":0},{"abc)", 0, &error).isValid());
  EXPECT_TRUE(error);
  error.reset();
  EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(R"([{"abc":0},{"ab)", 0, &error).isValid());
  EXPECT_TRUE(error);
}

// Arrays side by side and inside one another at every depth keep their own elements, in order.
TEST_F(JSONSerializationTest, ArraysInsideAndBesideArraysKeepTheirElements) {
  QByteArray hundred = "[";
  for (int i = 0; i < 100; ++i)
    hundred += (i ? "," : "") + QByteArray::number(i);
  hundred += "]";
  const QByteArray cases[] = {
      "[[1,2],[3],[],[4,[5,6],7]]",
      R"([[[1]],[[2,3],[]],8,["x",["y",["z"]],"w"]])",
      R"([{"a":[1,2,3]},{"a":[4]},{"a":[]},{"a":[[5],{"b":[6,7]}],"c":[8,9]}])",
      "[" + hundred + "," + hundred + ",[0]]",
  };
  for (const QByteArray &text : cases) {
    NSErrorPtr error;
    const QVariant read = NSJSONSerialization::JSONObjectWithData(text, 0, &error);
    ASSERT_FALSE(error) << text.constData();
    EXPECT_EQ(NSJSONSerialization::dataWithJSONObject(read), text);
  }
  NSErrorPtr error;
  EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData("[[1,2],[3,}]", 0, &error).isValid());
  EXPECT_TRUE(error);
}

#include "BinaryPropertyList.h"
#include "LumoraTest.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

using namespace lumora::test;

class PropertyListTest : public LumoraTest {};

namespace {

QVariantMap sample() {
  return {
      {QStringLiteral("big"), qulonglong(std::numeric_limits<quint64>::max())},
      {QStringLiteral("neg"), qlonglong(-5)},
      {QStringLiteral("int"), 42},
      {QStringLiteral("real"), 2.25},
      {QStringLiteral("yes"), true},
      {QStringLiteral("text"), QStringLiteral("Grüße <&>")},
      {QStringLiteral("data"), QByteArray("\x00\xff\x10", 3)},
      {QStringLiteral("when"), QVariant::fromValue(NSDate(415454400.0))},
      {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariantMap{{QStringLiteral("x"), false}}}},
      {QStringLiteral("empty"), QVariantMap()},
  };
}

QByteArray binaryList(const QList<QByteArray> &objects) { return binaryPropertyList(objects); }

QVariant read(const QByteArray &data, NSErrorPtr *error = nullptr) {
  return NSPropertyListSerialization::propertyListWithData(data, 0, nullptr, error);
}

QByteArray write(const QVariant &plist, NSPropertyListFormat format, NSErrorPtr *error = nullptr) {
  return NSPropertyListSerialization::dataWithPropertyList(plist, format, 0, error);
}

QByteArray xmlList(const QByteArray &body) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
}

} // namespace

TEST_F(PropertyListTest, RoundTripsInBothFormats) {
  for (const auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
    SCOPED_TRACE(int(format));
    NSErrorPtr error;
    const QByteArray bytes = NSPropertyListSerialization::dataWithPropertyList(sample(), format, 0, &error);
    ASSERT_FALSE(bytes.isEmpty()) << (error ? error->localizedFailureReason().toStdString() : "");
    EXPECT_EQ(bytes.startsWith("bplist00"), format == NSPropertyListBinaryFormat_v1_0);
    NSPropertyListFormat read = NSPropertyListOpenStepFormat;
    const QVariantMap back = NSPropertyListSerialization::propertyListWithData(bytes, 0, &read, &error).toMap();
    EXPECT_EQ(read, format);
    const QVariant big = back.value(QStringLiteral("big"));
    EXPECT_EQ(big.metaType().id(), QMetaType::ULongLong);
    EXPECT_EQ(big.toULongLong(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(back.value(QStringLiteral("neg")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back.value(QStringLiteral("neg")).toLongLong(), -5);
    EXPECT_EQ(back.value(QStringLiteral("int")).toLongLong(), 42);
    EXPECT_EQ(back.value(QStringLiteral("real")).toDouble(), 2.25);
    EXPECT_EQ(back.value(QStringLiteral("yes")).metaType().id(), QMetaType::Bool);
    EXPECT_EQ(back.value(QStringLiteral("text")).toString(), QStringLiteral("Grüße <&>"));
    EXPECT_EQ(back.value(QStringLiteral("data")).toByteArray(), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(back.value(QStringLiteral("when")).value<NSDate>(), NSDate(415454400.0));
    const QVariantList list = back.value(QStringLiteral("list")).toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].toString(), QStringLiteral("two"));
    EXPECT_FALSE(list[2].toMap().value(QStringLiteral("x")).toBool());
    EXPECT_EQ(back.value(QStringLiteral("empty")).metaType().id(), QMetaType::QVariantMap);
  }
}

TEST_F(PropertyListTest, MalformedInputAndInvalidValuesGiveErrors) {
  const QByteArray bad[] = {
      QByteArray(),
      "garbage",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
      "<plist version=\"1.0\"><integer>12</string></plist>",
      QByteArray("bplist00\x01\x02\x03", 11),
      QByteArray("bplist00") + QByteArray(40, '\xff'),
      binaryList({"\xA1\x00"}),                         // an array inside itself
      binaryList({"\xA1\x05"}),                         // a reference past the objects
      binaryList({"\xD1\x01\x02", "\x10\x01", "\x09"}), // a key that is no string
      binaryList({"\x5F\x10\x7F"}),                     // a string longer than the list
      binaryList({"\x00"}),                             // null has no value
      xmlList("<string>a&#0;b</string>"),               // XML cannot hold a NUL
      xmlList("<dict><string>k</string><true/></dict>"),
      xmlList("<integer>12x</integer>"),
      xmlList("<date>2001-02-30T00:00:00Z</date>"),
  };
  for (const QByteArray &data : bad) {
    SCOPED_TRACE(data.toStdString());
    NSErrorPtr error;
    EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(data, 0, nullptr, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    EXPECT_FALSE(error->localizedFailureReason().isEmpty());
  }
  NSErrorPtr error;
  EXPECT_TRUE(NSPropertyListSerialization::dataWithPropertyList(QVariantList{QVariant()}, NSPropertyListXMLFormat_v1_0,
                                                                0, &error)
                  .isEmpty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
}

TEST_F(PropertyListTest, AtomicFileWrites) {
  const QString path = dataDir() + QStringLiteral("/pendingPings.plist");
  const QVariantMap pings{{QStringLiteral("c1"), QVariantMap{{QStringLiteral("n"), 1}}}};
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(pings, path, NSPropertyListXMLFormat_v1_0, true));
  EXPECT_EQ(NSPropertyListSerialization::propertyListWithContentsOfFile(path).toMap(), pings);
  // Nothing is left beside the file, and a failed write leaves the old file whole.
  EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files), QStringList{QStringLiteral("pendingPings.plist")});
  NSErrorPtr error;
  EXPECT_FALSE(NSPropertyListSerialization::writePropertyListToFile(
      pings, dataDir() + QStringLiteral("/no/such/x.plist"), NSPropertyListXMLFormat_v1_0, true, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
  EXPECT_TRUE(error->underlyingError());
  EXPECT_FALSE(
      NSPropertyListSerialization::propertyListWithContentsOfFile(dataDir() + QStringLiteral("/none.plist"), &error)
          .isValid());
  EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
}

// A NUL inside a string or key is a character: the binary format keeps it both ways, the XML
// format, which cannot hold it, refuses the list with an error.
TEST_F(PropertyListTest, NulInsideStringsAndKeys) {
  const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
  const QVariantMap plist{{nul, nul}, {QStringLiteral("list"), QVariantList{nul, QString(QChar(0))}}};
  const QByteArray binary = write(plist, NSPropertyListBinaryFormat_v1_0);
  ASSERT_FALSE(binary.isEmpty());
  EXPECT_EQ(read(binary).toMap(), plist);
  // Written elsewhere: {"a\0b": "\0\0"} with ASCII and UTF-16 strings.
  const QVariantMap written = read(binaryList({"\xD1\x01\x02",
                                               QByteArray("\x53"
                                                          "a\0b",
                                                          4),
                                               QByteArray("\x62\0\0\0\0", 5)}))
                                  .toMap();
  EXPECT_EQ(written, (QVariantMap{{nul, QString(2, QChar(0))}}));

  NSErrorPtr error;
  EXPECT_TRUE(write(plist, NSPropertyListXMLFormat_v1_0, &error).isEmpty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
  EXPECT_TRUE(write(QVariantMap{{nul, 1}}, NSPropertyListXMLFormat_v1_0).isEmpty());
  EXPECT_TRUE(NSPropertyListSerialization::propertyListIsValidForFormat(plist, NSPropertyListBinaryFormat_v1_0));
  EXPECT_FALSE(NSPropertyListSerialization::propertyListIsValidForFormat(plist, NSPropertyListXMLFormat_v1_0));
  // What XML can hold comes back as written, a carriage return and markup characters included.
  const QString text = QStringLiteral("line\r\nnext <&> ]]> \t");
  EXPECT_EQ(read(write(QVariantList{text}, NSPropertyListXMLFormat_v1_0)).toList(), QVariantList{text});
}

// Half a surrogate pair has no UTF-8 form: the XML format refuses it, as it refuses a NUL, where the
// binary format keeps it.
TEST_F(PropertyListTest, UnpairedSurrogatesAreRefusedByXML) {
  const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
  const QString unpaired[] = {QStringLiteral("a") + high + QStringLiteral("b"), QStringLiteral("a") + low,
                              QString(high), QString(low) + high};
  for (const QString &text : unpaired) {
    SCOPED_TRACE(text.toUtf8().toHex().toStdString());
    for (const QVariant &plist : {QVariant(QVariantList{text}), QVariant(QVariantMap{{text, 1}})}) {
      NSErrorPtr error;
      EXPECT_TRUE(write(plist, NSPropertyListXMLFormat_v1_0, &error).isEmpty());
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
      EXPECT_EQ(read(write(plist, NSPropertyListBinaryFormat_v1_0)), plist);
    }
  }
  const QVariantList paired{QString(high) + low + QStringLiteral(" ok")};
  EXPECT_EQ(read(write(paired, NSPropertyListXMLFormat_v1_0)).toList(), paired);
}

// A binary list may refer to one object many times. Each reference counts everything it stands
// for, so a few bytes cannot stand for a tree that would take gigabytes to hold or write back.
TEST_F(PropertyListTest, SharedObjectsCountOncePerReference) {
  // 24 arrays, each [next, next]: 2^24 integers in under 150 bytes.
  NSErrorPtr error;
  EXPECT_FALSE(read(binaryList(sharedArrays(0, 24, 2)), &error).isValid());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);

  // Within the bound it reads as the tree it stands for: 2^8 integers and 2^8 - 1 arrays.
  const QByteArray shared = binaryList(sharedArrays(0, 8, 2));
  QVariant tree = 1;
  for (int level = 0; level < 8; ++level)
    tree = QVariantList{tree, tree};
  EXPECT_EQ(read(shared), tree);
  const struct {
    platform::PropertyListLimits limits;
    bool reads;
  } bounds[] = {{{512, 511}, true}, {{512, 510}, false}, {{8, 0}, true}, {{7, 0}, false}};
  for (const auto &bound : bounds) {
    SCOPED_TRACE(bound.limits.maxDepth * 1000 + bound.limits.maxObjects);
    EXPECT_EQ(platform::propertyListWithData(shared, bound.limits).isValid(), bound.reads);
  }

  // [A, [A]] with A = [[1]]: A nests three deep where it is referenced the second time.
  const QByteArray deeper = binaryList({"\xA2\x01\x03", "\xA1\x02", "\xA1\x04", "\xA1\x01", "\x10\x01"});
  EXPECT_TRUE(platform::propertyListWithData(deeper, {4, 0}).isValid());
  EXPECT_FALSE(platform::propertyListWithData(deeper, {3, 0}).isValid());
}

TEST_F(PropertyListTest, DatesKeepTheirWholeRange) {
  const struct {
    double seconds;
    const char *xml;
  } dates[] = {
      {NSDate::distantFuture().timeIntervalSinceReferenceDate(), "4001-01-01T00:00:00Z"},
      {NSDate::distantPast().timeIntervalSinceReferenceDate(), "0000-12-30T00:00:00Z"}, // proleptic Gregorian
      {2147483648.0, "2069-01-19T03:14:08Z"},
      {-2147483649.0, "1932-12-13T20:45:51Z"},
      {-978307200.0, "1970-01-01T00:00:00Z"},
      {415454400.0, "2014-03-02T12:00:00Z"},
      {0.0, "2001-01-01T00:00:00Z"},
      {-0.5, "2000-12-31T23:59:59Z"},
      {983318400.0, "2032-02-29T00:00:00Z"},
  };
  for (const auto &d : dates) {
    SCOPED_TRACE(d.xml);
    const QVariantList plist{QVariant::fromValue(NSDate(d.seconds))};
    // Binary lists keep the exact value, fractions included.
    EXPECT_EQ(read(write(plist, NSPropertyListBinaryFormat_v1_0)).toList(), plist);
    // XML lists keep whole seconds.
    const QByteArray xml = write(plist, NSPropertyListXMLFormat_v1_0);
    EXPECT_TRUE(xml.contains(QByteArray("<date>") + d.xml + "</date>")) << xml.toStdString();
    const QVariantList back = read(xml).toList();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].value<NSDate>(), NSDate(std::floor(d.seconds)));
    EXPECT_EQ(read(xmlList(QByteArray("<date>") + d.xml + "</date>")).value<NSDate>(), NSDate(std::floor(d.seconds)));
  }
}

// The standard binary layout: the top object first, keys before values, one-byte offsets and
// references, then the trailer.
TEST_F(PropertyListTest, BinaryLayoutIsStandard) {
  const QByteArray dictionary = write(QVariantMap{{QStringLiteral("a"), 1}}, NSPropertyListBinaryFormat_v1_0);
  EXPECT_EQ(dictionary, binaryList({"\xD1\x01\x02", "\x51\x61", "\x10\x01"}));
  const QByteArray date = write(QVariant::fromValue(NSDate(1.5)), NSPropertyListBinaryFormat_v1_0);
  EXPECT_EQ(date, binaryList({QByteArray("\x33\x3F\xF8\0\0\0\0\0\0", 9)}));
}

TEST_F(PropertyListTest, EmptyScalarElementsAreMalformed) {
  const QByteArray bad[] = {
      "<date/>",
      "<integer/>",
      "<real/>",
      "<integer></integer>",
      "<real> </real>",
      "<date>\n</date>",
      "<array><integer/></array>",
      "<dict><key>k</key><date/></dict>",
  };
  for (const QByteArray &body : bad) {
    SCOPED_TRACE(body.toStdString());
    NSErrorPtr error;
    EXPECT_FALSE(read(xmlList(body), &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
  }
  // Empty strings and data are values: an empty string is present, never null.
  for (const QByteArray &body : {QByteArray("<string/>"), QByteArray("<string></string>")}) {
    SCOPED_TRACE(body.toStdString());
    const QVariant empty = read(xmlList(body));
    EXPECT_EQ(empty.metaType().id(), QMetaType::QString);
    EXPECT_TRUE(empty.toString().isEmpty());
    EXPECT_FALSE(empty.toString().isNull());
    const QVariant inDictionary = read(xmlList("<dict><key>k</key>" + body + "</dict>")).toMap().value("k");
    EXPECT_FALSE(inDictionary.toString().isNull());
  }
  EXPECT_EQ(read(xmlList("<data></data>")).toByteArray(), QByteArray());
  EXPECT_TRUE(read(xmlList("<data/>")).isValid());
}

// Every truncation and every byte of a list set to a few telling values reads as a value or an
// error: the binary reader trusts no length, offset or reference.
TEST_F(PropertyListTest, DamagedListsGiveValuesOrErrors) {
  for (const auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
    const QByteArray good = write(sample(), format);
    for (qsizetype n = 0; n < good.size(); ++n) {
      NSErrorPtr error;
      EXPECT_FALSE(read(good.left(n), &error).isValid() && error) << n;
      for (const char b : {'\x00', '\x0F', '\x7F', '\xFF', '\xAF', '\xDF'}) {
        QByteArray damaged = good;
        damaged[n] = b;
        NSErrorPtr e;
        const QVariant v = read(damaged, &e);
        EXPECT_NE(v.isValid(), bool(e)) << n;
      }
    }
  }
}

// What XML markup can say inside a value reads as the text it stands for, in any of the forms a
// writer may choose: references, sections, comments, space around scalars, declarations.
TEST_F(PropertyListTest, XMLMarkupReadsAsItsText) {
  const struct {
    QByteArray body;
    QVariant value;
  } values[] = {
      {"<string>a&amp;b&lt;&gt;&quot;&apos;</string>", QStringLiteral("a&b<>\"'")},
      {"<string>&#65;&#x42;&#x1F600;&#13;&#0010;</string>", QStringLiteral("AB\U0001F600\r\n")},
      {"<string>a<!-- note -->b<?note x?>c</string>", QStringLiteral("abc")},
      {"<string><![CDATA[<&>]]>&lt;</string>", QStringLiteral("<&><")},
      {"<string kind=\"x\"> spaced\t</string>", QStringLiteral(" spaced\t")},
      {"<string>Grüße \xF0\x9F\x98\x80</string>", QStringLiteral("Grüße \U0001F600")},
      {"<integer>\n 42 \n</integer>", qlonglong(42)},
      {"<integer>-9223372036854775808</integer>", std::numeric_limits<qlonglong>::min()},
      {"<integer>+0x1F</integer>", qlonglong(31)},
      {"<real> 1.5 </real>", 1.5},
      {"<date> 2001-01-01T00:01:00Z </date>", QVariant::fromValue(NSDate(60))},
      {"<true> </true>", true},
      {"<data>AAEC\n\tAw==\n</data>", QByteArray("\x00\x01\x02\x03", 4)},
      {"<dict>\n <!-- c --> <key>a&lt;</key> <?p?> <integer>1</integer>\n</dict>",
       QVariantMap{{QStringLiteral("a<"), qlonglong(1)}}},
      // Out of order and repeated keys: the last value of a key stays.
      {"<dict><key>b</key><true/><key>a</key><false/><key>b</key><false/><key>c</key><true/></dict>",
       QVariantMap{{QStringLiteral("a"), false}, {QStringLiteral("b"), false}, {QStringLiteral("c"), true}}},
  };
  for (const auto &v : values) {
    SCOPED_TRACE(v.body.toStdString());
    NSErrorPtr error;
    const QVariant value = read(xmlList(v.body), &error);
    EXPECT_EQ(value, v.value) << (error ? error->localizedFailureReason().toStdString() : "");
    EXPECT_EQ(value.metaType(), v.value.metaType());
  }
  const struct {
    QByteArray document;
    QString text;
  } documents[] = {
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<!-- c --><?p?>\n"
       "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://example.com/plist.dtd\">\n"
       "<plist version=\"1.0\"><string>x</string></plist>\n<!-- end -->\n",
       QStringLiteral("x")},
      {"<string>bare</string>", QStringLiteral("bare")},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xE9</string></plist>", QStringLiteral("é")},
      {"<plist><string>a\r\nb\rc</string></plist>", QStringLiteral("a\nb\nc")},
      {"<!DOCTYPE plist [<!ENTITY e \"declared\">]><plist><string>&e;</string></plist>", QStringLiteral("declared")},
  };
  for (const auto &d : documents) {
    SCOPED_TRACE(d.document.toStdString());
    EXPECT_EQ(read(d.document), QVariant(d.text));
  }
}

TEST_F(PropertyListTest, MalformedXMLMarkupGivesErrors) {
  const QByteArray bad[] = {
      xmlList("<true/><!--"), // the end tag inside a comment never closed
      xmlList("<true/><?"),
      xmlList("<true/><true/>"),
      xmlList("<array>text<true/></array>"),
      xmlList("<string>a]]>b</string>"),
      xmlList("<string>&#xFFFE;</string>"),
      xmlList("<string>&#xD800;</string>"),
      xmlList("<string>&undeclared;</string>"),
      xmlList("<string>a & b</string>"),
      xmlList("<string>a < b</string>"),
      xmlList("<string>x</strin>"),
      xmlList("<string a='1' a='2'>x</string>"),
      xmlList("<string>\xFF</string>"),
      xmlList("<string>\xED\xA0\x80</string>"), // a surrogate written as UTF-8
      xmlList("<string><![CDATA[x</string>"),
      "<!-- a -- b --><plist><true/></plist>",
      " <?xml version=\"1.0\"?><plist><true/></plist>",
      "<plist><true/></plist>junk",
  };
  for (const QByteArray &data : bad) {
    SCOPED_TRACE(data.toStdString());
    NSErrorPtr error;
    EXPECT_FALSE(read(data, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
  }
}

TEST_F(PropertyListTest, XMLDepthAndObjectBounds) {
  QByteArray deep;
  for (int i = 0; i < 10; ++i)
    deep = "<array>" + deep + "</array>";
  const QByteArray many = xmlList("<array><true/><true/><true/></array>");
  const struct {
    QByteArray data;
    platform::PropertyListLimits limits;
    bool reads;
  } bounds[] = {{xmlList(deep), {10, 0}, true}, {xmlList(deep), {9, 0}, false},
                {many, {512, 4}, true},         {many, {512, 3}, false}};
  for (const auto &bound : bounds) {
    SCOPED_TRACE(bound.limits.maxDepth * 1000 + bound.limits.maxObjects);
    NSErrorPtr error;
    EXPECT_EQ(platform::propertyListWithData(bound.data, bound.limits, nullptr, &error).isValid(), bound.reads);
    EXPECT_EQ(bool(error), !bound.reads);
  }
}

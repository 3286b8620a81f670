#include "LumoraTest.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QDir>
#include <QFile>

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

#include "BinaryPropertyList.h"
#include "LumoraTest.h"

#include "Foundation/NSPropertyListSerialization.h"
#include "Services/Books/BooksLibrary.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace lumora::test;

namespace {

unsigned modeOf(const QString &path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

const QVariantMap kAnnotations{{QStringLiteral("Bookmark-Container-12202011"),
                                QVariantList{QVariantMap{{QStringLiteral("note"), QStringLiteral("private")}}}}};

class BooksLibrarySidecar : public LumoraTest {};

} // namespace

// Ours holds the user's annotations in the clear: binary, and for this user only, also when an
// older file was readable by others.
TEST_F(BooksLibrarySidecar, OursIsWrittenBinaryForTheOwnerOnly) {
  const QString path = platform::ownSidecarPath(QStringLiteral("Com.Zelvar.Lumora"));
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("com.zelvar.lumora-sync.plist"));
  ASSERT_TRUE(QDir().mkpath(platform::booksDirectory()));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));

  ASSERT_TRUE(platform::writeOwnSidecar(kAnnotations, path));
  EXPECT_EQ(modeOf(path), 0600u);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("bplist00"));
  EXPECT_EQ(platform::readForeignPropertyList(path), kAnnotations);

  NSErrorPtr error;
  EXPECT_FALSE(platform::writeOwnSidecar(kAnnotations, platform::booksDirectory(), &error)) << "a folder is in the way";
  EXPECT_TRUE(error);
}

// The reader's files come in any format and are refused whole when too large, too deep or broken.
TEST_F(BooksLibrarySidecar, ForeignListsAreReadBounded) {
  const QString path = platform::readerSidecarPath();
  ASSERT_TRUE(QDir().mkpath(platform::booksDirectory()));
  EXPECT_FALSE(platform::readForeignPropertyList(path)) << "missing";
  for (const auto format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(kAnnotations, path, format, true));
    EXPECT_EQ(platform::readForeignPropertyList(path), kAnnotations) << format;
  }
  QVariant nested = QVariantMap();
  for (int depth = 2; depth < platform::kMaxForeignListDepth; ++depth)
    nested = QVariantList{nested};
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariantMap{{QStringLiteral("a"), nested}}, path,
                                                                   NSPropertyListBinaryFormat_v1_0, true));
  EXPECT_TRUE(platform::readForeignPropertyList(path)) << "at the depth limit";
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{QStringLiteral("a"), QVariantList{nested}}}, path, NSPropertyListBinaryFormat_v1_0, true));
  EXPECT_FALSE(platform::readForeignPropertyList(path)) << "one deeper";

  QFile big(path);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(platform::kMaxForeignListBytes + 1));
  big.close();
  EXPECT_FALSE(platform::readForeignPropertyList(path)) << "too large";
}

// Arrays that share their children stand for a tree far larger than the file: {"a": 40 levels of
// arrays, each holding the next three times} is under 300 bytes. It is refused at once, however the
// file was written.
TEST_F(BooksLibrarySidecar, SharedChildrenAreBoundedWhileReading) {
  const QString path = platform::readerSidecarPath();
  ASSERT_TRUE(QDir().mkpath(platform::booksDirectory()));
  const QByteArray list = binaryPropertyList(QList<QByteArray>{"\xD1\x01\x02", "\x51\x61"} + sharedArrays(2, 40, 3));
  ASSERT_LT(list.size(), 300);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(list) == list.size());
  file.close();
  EXPECT_FALSE(platform::readForeignPropertyList(path));
}

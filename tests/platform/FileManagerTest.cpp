#include "LumoraTest.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDataDirectoryCheck.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSFileHandle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

using namespace lumora::test;

class FileManagerTest : public LumoraTest {
protected:
  NSFileManagerPtr fm = NSFileManager::defaultManager();
  QString path(const QString &relative) const { return dataDir() + QLatin1Char('/') + relative; }
  void write(const QString &relative, const QByteArray &bytes) {
    ASSERT_TRUE(NSData::writeToFile(bytes, path(relative), NSDataWritingAtomic));
  }
};

TEST_F(FileManagerTest, TreesCreateListCopyMoveRemove) {
  ASSERT_TRUE(fm->createDirectoryAtPath(path(QStringLiteral("a/b/c")), true));
  EXPECT_TRUE(fm->createDirectoryAtPath(path(QStringLiteral("a/b")), true)); // existing: fine
  NSErrorPtr error;
  EXPECT_FALSE(fm->createDirectoryAtPath(path(QStringLiteral("a/b")), false, {}, &error));
  EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
  EXPECT_FALSE(fm->createDirectoryAtPath(path(QStringLiteral("x/y")), false, {}, &error));
  EXPECT_EQ(error->code(), NSFileNoSuchFileError);
  write(QStringLiteral("a/one.txt"), "12345");
  write(QStringLiteral("a/b/c/deep.txt"), "d");
  ASSERT_EQ(::symlink("one.txt", path(QStringLiteral("a/link")).toUtf8().constData()), 0);

  bool isDirectory = true;
  EXPECT_TRUE(fm->fileExistsAtPath(path(QStringLiteral("a/one.txt")), &isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_TRUE(fm->fileExistsAtPath(path(QStringLiteral("a/b")), &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_FALSE(fm->fileExistsAtPath(path(QStringLiteral("nothing"))));

  const auto attributes = fm->attributesOfItemAtPath(path(QStringLiteral("a/one.txt")));
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->value(NSFileSize).toULongLong(), 5u);
  EXPECT_EQ(attributes->value(NSFileType).toString(), NSFileTypeRegular);
  EXPECT_LT(std::abs(attributes->value(NSFileModificationDate).value<NSDate>().timeIntervalSince1970() -
                     double(::time(nullptr))),
            60.0);
  EXPECT_EQ(fm->attributesOfItemAtPath(path(QStringLiteral("a/link")))->value(NSFileType).toString(),
            NSFileTypeSymbolicLink);
  EXPECT_FALSE(fm->attributesOfItemAtPath(path(QStringLiteral("nothing")), &error));
  EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
  ASSERT_TRUE(error->underlyingError());
  EXPECT_EQ(error->underlyingError()->domain(), NSPOSIXErrorDomain);
  EXPECT_EQ(error->underlyingError()->code(), ENOENT);

  EXPECT_EQ(fm->contentsOfDirectoryAtPath(path(QStringLiteral("a"))),
            (QStringList{QStringLiteral("b"), QStringLiteral("link"), QStringLiteral("one.txt")}));
  auto enumerator = fm->enumeratorAtPath(path(QStringLiteral("a")));
  ASSERT_TRUE(enumerator);
  EXPECT_EQ(enumerator->allObjects(), (QStringList{"b", "b/c", "b/c/deep.txt", "link", "one.txt"}));
  auto skipping = fm->enumeratorAtPath(path(QStringLiteral("a")));
  EXPECT_EQ(skipping->nextObject(), QStringLiteral("b"));
  skipping->skipDescendants();
  EXPECT_EQ(skipping->nextObject(), QStringLiteral("link"));
  EXPECT_FALSE(fm->enumeratorAtPath(path(QStringLiteral("a/one.txt"))));

  ASSERT_TRUE(fm->copyItemAtPath(path(QStringLiteral("a")), path(QStringLiteral("copy"))));
  EXPECT_EQ(NSData::dataWithContentsOfFile(path(QStringLiteral("copy/b/c/deep.txt"))), QByteArray("d"));
  EXPECT_EQ(fm->attributesOfItemAtPath(path(QStringLiteral("copy/link")))->value(NSFileType).toString(),
            NSFileTypeSymbolicLink);
  EXPECT_FALSE(fm->copyItemAtPath(path(QStringLiteral("a")), path(QStringLiteral("copy")), &error));
  EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
  EXPECT_FALSE(fm->moveItemAtPath(path(QStringLiteral("a")), path(QStringLiteral("copy")), &error));
  ASSERT_TRUE(fm->moveItemAtPath(path(QStringLiteral("copy")), path(QStringLiteral("moved"))));
  EXPECT_FALSE(fm->fileExistsAtPath(path(QStringLiteral("copy"))));

  // Removing a link leaves its target.
  ASSERT_TRUE(fm->removeItemAtPath(path(QStringLiteral("moved/link"))));
  EXPECT_TRUE(fm->fileExistsAtPath(path(QStringLiteral("moved/one.txt"))));
  ASSERT_TRUE(fm->removeItemAtPath(path(QStringLiteral("moved"))));
  EXPECT_FALSE(fm->fileExistsAtPath(path(QStringLiteral("moved"))));
  EXPECT_FALSE(fm->removeItemAtPath(path(QStringLiteral("moved")), &error));
  EXPECT_EQ(error->code(), NSFileNoSuchFileError);
}

TEST_F(FileManagerTest, ExtendedAttributesRoundTrip) {
  write(QStringLiteral("f"), "x");
  const QString file = path(QStringLiteral("f"));
  const QByteArray long300(300, 'v');
  if (!fm->setExtendedAttribute(QStringLiteral("probe"), "1", file)) GTEST_SKIP() << "no user xattrs here";
  ASSERT_TRUE(fm->setExtendedAttribute(QStringLiteral("com.zelvar.note"), QByteArray("hello\0", 6), file));
  ASSERT_TRUE(fm->setExtendedAttribute(QStringLiteral("big"), long300, file));
  EXPECT_EQ(fm->extendedAttribute(QStringLiteral("com.zelvar.note"), file), QByteArray("hello\0", 6));
  EXPECT_EQ(fm->extendedAttribute(QStringLiteral("user.com.zelvar.note"), file), QByteArray("hello\0", 6));
  EXPECT_EQ(fm->extendedAttribute(QStringLiteral("big"), file), long300);
  NSErrorPtr error;
  EXPECT_FALSE(fm->extendedAttribute(QStringLiteral("missing"), file, &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(fm->extendedAttribute(QStringLiteral("big"), path(QStringLiteral("nofile"))));
  ASSERT_TRUE(fm->removeExtendedAttribute(QStringLiteral("big"), file));
  EXPECT_FALSE(fm->extendedAttribute(QStringLiteral("big"), file));
}

TEST_F(FileManagerTest, FileHandleChunksAndAppend) {
  write(QStringLiteral("log.txt"), "0123456789");
  const QString file = path(QStringLiteral("log.txt"));
  EXPECT_FALSE(NSFileHandle::fileHandleForReadingAtPath(path(QStringLiteral("none"))));
  EXPECT_FALSE(NSFileHandle::fileHandleForWritingAtPath(path(QStringLiteral("none"))));

  auto writer = NSFileHandle::fileHandleForWritingAtPath(file);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->seekToEndOfFile(), 10u);
  ASSERT_TRUE(writer->writeData("AB"));
  writer->closeFile();
  NSErrorPtr error;
  EXPECT_FALSE(writer->writeData("C", &error));
  EXPECT_TRUE(error);

  auto reader = NSFileHandle::fileHandleForReadingAtPath(file);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->readDataOfLength(4), QByteArray("0123"));
  EXPECT_EQ(reader->offsetInFile(), 4u);
  EXPECT_EQ(reader->readDataToEndOfFile(), QByteArray("456789AB"));
  EXPECT_TRUE(reader->readDataOfLength(4).isEmpty());
  ASSERT_TRUE(reader->seekToFileOffset(10));
  EXPECT_EQ(reader->readDataOfLength(100), QByteArray("AB"));

  auto updater = NSFileHandle::fileHandleForUpdatingAtPath(file);
  ASSERT_TRUE(updater);
  ASSERT_TRUE(updater->truncateFileAtOffset(3));
  ASSERT_TRUE(updater->writeData("x"));
  ASSERT_TRUE(updater->seekToFileOffset(0));
  EXPECT_EQ(updater->readDataToEndOfFile(), QByteArray("012x"));
}

TEST_F(FileManagerTest, ProcessInfo) {
  auto info = NSProcessInfo::processInfo();
  EXPECT_EQ(info->processIdentifier(), int(::getpid()));
  EXPECT_GT(info->physicalMemory(), 256ull * 1024 * 1024);
  EXPECT_GE(info->processorCount(), info->activeProcessorCount());
  EXPECT_GE(info->activeProcessorCount(), 1u);
  EXPECT_EQ(info->processName(), QStringLiteral("tests_platform"));
  EXPECT_TRUE(info->environment().contains(QStringLiteral("PATH")));
  const QString a = info->globallyUniqueString();
  EXPECT_NE(a, info->globallyUniqueString());
  EXPECT_EQ(a, a.toUpper());
  EXPECT_TRUE(a.contains(QStringLiteral("-%1-").arg(::getpid())));
  const double before = info->systemUptime();
  advance(2.5);
  EXPECT_DOUBLE_EQ(info->systemUptime() - before, 2.5);
}

// A data folder is checked before the application uses it: a file where a folder belongs and a
// place nothing can be written to are refused with a reason; a usable one gets its folders.
TEST_F(FileManagerTest, DataFolderThatCannotServeIsRefusedWithItsReason) {
  const QString file = dataDir() + "/plain-file";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString documentsFile = dataDir() + "/docs-file";
  ASSERT_TRUE(QDir().mkpath(documentsFile));
  QFile d(documentsFile + "/Documents");
  ASSERT_TRUE(d.open(QIODevice::WriteOnly));
  d.close();

  const struct {
    QString path;
    const char *reason;
  } refused[] = {
      {file, "it is a file"},
      {file + "/below", "cannot be made"},
      {documentsFile, "Documents is a file"},
      // Not writable even for the superuser.
      {"/proc/self", "cannot be made"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.path.toStdString());
    QString reason;
    EXPECT_FALSE(platform::prepareDataDirectory(c.path, &reason));
    EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
    EXPECT_FALSE(reason.contains('\n'));
  }

  QString reason;
  const QString fresh = dataDir() + "/fresh/data";
  ASSERT_TRUE(platform::prepareDataDirectory(fresh, &reason)) << reason.toStdString();
  for (const char *sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
    EXPECT_TRUE(QFileInfo(fresh + "/" + sub).isDir()) << sub;
  EXPECT_EQ(QDir(fresh + "/Library").entryList(QDir::Files | QDir::Hidden).size(), 0) << "the probe is gone";
}

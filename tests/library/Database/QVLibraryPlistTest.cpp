#include "LumoraTest.h"

#include "Database/QVLibraryPlist.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/Books/BooksLibrary.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

using namespace lumora::test;

namespace {

class QVLibraryPlistTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(QVLibraryPlist::purchasesDirectory()));
  }
  QString inBooks(const QString &name) const { return QDir(QVLibraryPlist::booksDirectory()).filePath(name); }
  void writeBooks(const QVariant &books) {
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariantMap{{QStringLiteral("Books"), books}},
                                                                     QVLibraryPlist::booksPlistPath(),
                                                                     NSPropertyListBinaryFormat_v1_0, true));
  }
  void writeDeletes(const QStringList &names) {
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariantMap{{QStringLiteral("Deletes"), names}},
                                                                     inBooks(QStringLiteral("Deletes.plist")),
                                                                     NSPropertyListXMLFormat_v1_0, true));
  }
  static QVariantList entries(const QStringList &paths) {
    QVariantList list;
    for (const auto &path : paths)
      list.append(QVariantMap{{QStringLiteral("Path"), path}});
    return list;
  }
  static QStringList paths(const std::optional<QVariantMap> &contents) {
    QStringList list;
    for (const auto &entry : QVLibraryPlist::booksFromContents(contents))
      list.append(QVLibraryPlist::folderNameFromPlistEntry(entry));
    return list;
  }
  std::optional<QStringList> deletesOnDisk() const {
    if (!QFile::exists(inBooks(QStringLiteral("Deletes.plist")))) return std::nullopt;
    return QVLibraryPlist::booksLibraryPlist()
        ->unfilteredSidecarContents()
        ->value(QStringLiteral("Deletes"))
        .toStringList();
  }
};

} // namespace

TEST_F(QVLibraryPlistTest, DeletedBooksAreFilteredAndTheSidecarKeptTidy) {
  const struct {
    const char *name;
    QStringList books, deletes, kept;
    std::optional<QStringList> sidecarAfter;
  } cases[] = {
      {"one deleted", {"c.epub", "a.epub", "b.epub"}, {"b.epub"}, {"a.epub", "c.epub"}, QStringList{"b.epub"}},
      {"no such book", {"a.epub", "b.epub"}, {"x.epub"}, {"a.epub", "b.epub"}, std::nullopt},
      {"stale name dropped", {"a.epub", "b.epub"}, {"b.epub", "x.epub"}, {"a.epub"}, QStringList{"b.epub"}},
      {"duplicates all dropped", {"b.epub", "a.epub", "b.epub"}, {"b.epub"}, {"a.epub"}, QStringList{"b.epub"}},
      {"an entry without path stays", {"", "a.epub"}, {"a.epub"}, {""}, QStringList{"a.epub"}},
      {"no books", {}, {"a.epub"}, {}, std::nullopt},
  };
  for (const auto &c : cases) {
    writeBooks(entries(c.books));
    writeDeletes(c.deletes);
    EXPECT_EQ(paths(QVLibraryPlist::booksLibraryPlist()->contents()), c.kept) << c.name;
    EXPECT_EQ(deletesOnDisk(), c.sidecarAfter) << c.name;
  }
}

TEST_F(QVLibraryPlistTest, DeletedPathsAreAddedOnceAndRemoved) {
  writeBooks(entries({"a.epub", "b.epub"}));
  const auto list = QVLibraryPlist::booksLibraryPlist();
  ASSERT_TRUE(list->addDeletedPaths({inBooks(QStringLiteral("b.epub"))}));
  ASSERT_TRUE(list->addDeletedPaths({inBooks(QStringLiteral("b.epub"))}));
  EXPECT_EQ(deletesOnDisk(), QStringList{"b.epub"});
  EXPECT_EQ(paths(list->contents()), QStringList{"a.epub"});
  ASSERT_TRUE(list->removeDeletedPaths({inBooks(QStringLiteral("b.epub"))}));
  EXPECT_EQ(paths(list->contents()), (QStringList{"a.epub", "b.epub"}));
}

// The reader's file is another party's: the wrong shape, too much nesting or size is refused whole.
TEST_F(QVLibraryPlistTest, HostileListsAreRefused) {
  QVariant deep = QVariantMap{{QStringLiteral("Is Lumora"), true}};
  for (int i = 0; i < platform::kMaxForeignListDepth + 5; ++i)
    deep = QVariantList{deep};
  const struct {
    const char *name;
    QVariant books;
  } cases[] = {
      {"books not an array", QStringLiteral("x")},
      {"an entry not a dictionary", QVariantList{QVariantMap{}, QStringLiteral("x")}},
      {"nested too deep", QVariantList{QVariantMap{{QStringLiteral("Deep"), deep}}}},
  };
  for (const auto &c : cases) {
    writeBooks(c.books);
    EXPECT_FALSE(QVLibraryPlist::booksLibraryPlist()->contents()) << c.name;
  }
  QFile big(QVLibraryPlist::booksPlistPath());
  ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(platform::kMaxForeignListBytes + 1));
  big.close();
  EXPECT_FALSE(QVLibraryPlist::booksLibraryPlist()->contents()) << "too large";
  ASSERT_TRUE(QFile::resize(QVLibraryPlist::booksPlistPath(), 100));
  EXPECT_FALSE(QVLibraryPlist::booksLibraryPlist()->contents()) << "broken";

  writeBooks(QVariantList{QVariantMap{{QStringLiteral("Is Lumora"), QStringLiteral("yes")},
                                      {QStringLiteral("Name"), 12},
                                      {QStringLiteral("Path"), QStringLiteral("a.epub")}}});
  const auto books = QVLibraryPlist::booksFromContents(QVLibraryPlist::booksLibraryPlist()->contents());
  ASSERT_EQ(books.size(), 1);
  EXPECT_FALSE(QVLibraryPlist::isLumoraFromPlistEntry(books[0])) << "a flag of the wrong type";
  EXPECT_TRUE(QVLibraryPlist::titleFromPlistEntry(books[0]).isNull()) << "a text of the wrong type";
}

TEST_F(QVLibraryPlistTest, EntryIdentifiers) {
  const struct {
    QVariantMap entry;
    const char *storeID, *uniqueID;
  } cases[] = {
      {{{"Item ID", "1A"}}, "26", ""},
      {{{"Item ID", "zz"}, {"s", 1234}}, "", ""},
      {{{"s", 7}}, "", ""},
      {{{"s", 1234}, {"Paginet-UniqueId", "u1"}}, "1234", "u1"},
      {{{"s", "99"}, {"Package Hash", "h"}, {"Paginet-UniqueId", "u1"}}, "99", ""},
      {{{"Package Hash", "hash"}, {"Paginet-UniqueId", "u1"}}, "", "hash"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(QVLibraryPlist::storeIdFromPlistEntry(c.entry), QString::fromLatin1(c.storeID))
        << c.entry.keys().join(',').toStdString();
    EXPECT_EQ(QVLibraryPlist::uniqueIdFromPlistEntry(c.entry), QString::fromLatin1(c.uniqueID))
        << c.entry.keys().join(',').toStdString();
  }
}

// A book path is one directly inside one of the two folders once links are resolved.
TEST_F(QVLibraryPlistTest, BookPathsAreJudgedByTheirCanonicalFolder) {
  const QString elsewhere = dataDir() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(QFile::link(elsewhere, inBooks(QStringLiteral("link"))));
  ASSERT_TRUE(QFile::link(QVLibraryPlist::booksDirectory(), elsewhere + QStringLiteral("/books")));
  const struct {
    QString path;
    bool valid;
  } cases[] = {
      {inBooks(QStringLiteral("a.epub")), true},
      {QDir(QVLibraryPlist::purchasesDirectory()).filePath(QStringLiteral("a.epub")), true},
      {elsewhere + QStringLiteral("/books/a.epub"), true},
      {QVLibraryPlist::booksDirectory() + QStringLiteral("-other/a.epub"), false},
      {inBooks(QStringLiteral("link/a.epub")), false},
      {inBooks(QStringLiteral("Purchases/../../a.epub")), false},
      {elsewhere + QStringLiteral("/a.epub"), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(QVLibraryPlist::isValidBookPath(c.path), c.valid) << c.path.toStdString();
}

// The filter examples hold for a list the reader wrote as XML as well, and the kept books come in
// the byte order of their names.
TEST_F(QVLibraryPlistTest, XmlListsFilterInByteOrder) {
  const QString e = QString::fromUtf8("\u00e9.epub"), z = QStringLiteral("z.epub"), astral = QString::fromUtf8("\U0001F4D6.epub"),
                private_ = QString::fromUtf8("\uE000.epub");
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{QStringLiteral("Books"), entries({private_, astral, z, e, QStringLiteral("b.epub")})},
                  {QStringLiteral("Version"), 3}},
      QVLibraryPlist::booksPlistPath(), NSPropertyListXMLFormat_v1_0, true));
  writeDeletes({QStringLiteral("b.epub"), QStringLiteral("x.epub")});
  const auto contents = QVLibraryPlist::booksLibraryPlist()->contents();
  // UTF-8 puts U+E000 (EE 80 80) before U+1F4D6 (F0 9F ...); UTF-16 would not.
  EXPECT_EQ(paths(contents), QStringList({z, e, private_, astral}));
  EXPECT_EQ(contents->value(QStringLiteral("Version")).toInt(), 3);
  EXPECT_EQ(deletesOnDisk(), QStringList{"b.epub"});
}

// Rewriting the sidecar replaces its names and keeps its other keys; the checksum is the list's
// modification date; a file URL finds its list.
TEST_F(QVLibraryPlistTest, SidecarRewriteChecksumAndURLs) {
  writeBooks(entries({"a.epub"}));
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{QStringLiteral("Deletes"), QStringList{"a.epub"}}, {QStringLiteral("Owner"), "reader"}},
      inBooks(QStringLiteral("Deletes.plist")), NSPropertyListBinaryFormat_v1_0, true));
  const auto list = QVLibraryPlist::booksLibraryPlist();
  ASSERT_TRUE(list->rewriteSidecarWithDeletes({"q.epub", "r.epub"}));
  EXPECT_EQ(deletesOnDisk(), QStringList({"q.epub", "r.epub"}));
  EXPECT_EQ(list->unfilteredSidecarContents()->value(QStringLiteral("Owner")).toString(), "reader");

  const QRegularExpression checksum(QStringLiteral("^~~~~~\\d\\d:\\d\\d:\\d\\d;\\d{4}-\\d\\d-\\d\\d$"));
  EXPECT_TRUE(checksum.match(list->calculateChecksum()).hasMatch()) << list->calculateChecksum().toStdString();
  EXPECT_TRUE(QVLibraryPlist(dataDir(), QStringLiteral("none.plist")).calculateChecksum().isNull());

  const QString url = QUrl::fromLocalFile(inBooks(QStringLiteral("a.epub"))).toString();
  ASSERT_NE(QVLibraryPlist::libraryPlistForFileURLString(url), nullptr);
  EXPECT_EQ(QVLibraryPlist::libraryPlistForFileURLString(url)->path(), QVLibraryPlist::booksPlistPath());
  EXPECT_EQ(QVLibraryPlist::libraryPlistForFileURLString(QStringLiteral("https://example.org/a.epub")), nullptr);
}

TEST_F(QVLibraryPlistTest, EntryLanguageExtensionAndFlavor) {
  const struct {
    QVariantMap entry;
    const char *language, *extension;
    bool thinned = false;
  } cases[] = {
      {{{"languages", QVariantList{"fr", "en"}}, {"primaryLanguage", "Polish"}}, "fr", ""},
      {{{"languages", QVariantList{}}, {"primaryLanguage", "Polish"}, {"Path", "a.epub"}}, "pl", "epub"},
      {{{"languages", QVariantList{""}}, {"primaryLanguage", "CHINESE"}}, "zh", ""},
      {{{"primaryLanguage", "English"}, {"Extension", "ibooks"}, {"Path", "a.epub"}}, "", "ibooks"},
      {{{"primaryLanguage", "Ukrainian"}, {"Flavor", "lrpub"}, {"Path", "folder"}}, "uk", "", true},
      {{{"languages", "tr"}, {"primaryLanguage", "Turkish"}, {"Flavor", "lrpluspub"}}, "tr", "", true},
      {{{"Flavor", "full"}}, "", ""},
  };
  for (const auto &c : cases) {
    const std::string what = c.entry.keys().join(',').toStdString();
    EXPECT_EQ(QVLibraryPlist::languageFromPlistEntry(c.entry), QString::fromLatin1(c.language)) << what;
    EXPECT_EQ(QVLibraryPlist::extensionFromPlistEntry(c.entry), QString::fromLatin1(c.extension)) << what;
    EXPECT_EQ(QVLibraryPlist::isThinnedAssetFromPlistEntry(c.entry), c.thinned) << what;
  }
  const QVariantMap entry{{"Genre", "History"}, {"isExplicit", true}, {"Sort Name", "Rome"}, {"languages", QVariantList{"la", 3}}};
  EXPECT_EQ(QVLibraryPlist::genreFromPlistEntry(entry), "History");
  EXPECT_TRUE(QVLibraryPlist::isExplicitContentFromPlistEntry(entry));
  EXPECT_EQ(QVLibraryPlist::sortTitleFromPlistEntry(entry), "Rome");
  EXPECT_EQ(QVLibraryPlist::languagesFromPlistEntry(entry), QStringList{"la"});
  EXPECT_EQ(QVLibraryPlist::keyNameForHumanReadablePublicationVersion(), "Human Readable Publication Version");
}

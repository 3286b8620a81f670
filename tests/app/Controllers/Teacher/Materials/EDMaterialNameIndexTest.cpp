// The materials search's folded names and their pair buckets: folds as the case- and
// diacritic-blind comparison does, whichever way a text is folded; finds what a plain scan of the
// folded names finds; and follows renames, moves and replacements without a stale name.

#include "Controllers/Teacher/Materials/EDMaterialNameIndex.h"

#include <gtest/gtest.h>

namespace {

TEST(EDMaterialNameIndexTest, FoldsCaseAndDiacriticsAsTheSearchCompares) {
  const struct {
    const char *text;
    const char *folded;
  } cases[] = {
      {"Paul Éluard", "paul eluard"},
      {"NOËL", "noel"},
      {"Straße", "strasse"},        // folds to two characters
      {"STRAẞE", "strasse"},        // capital sharp s, beyond the table
      {"e\u0301luard", "eluard"},   // already decomposed
      {"\u01C4emal", "\u01C6emal"}, // one character, kept whole
      {"ΐ", "ι"},                   // decomposes to three, folds to one
      {"Ǻ\u0323b", "ab"},           // a mark ordered before the precomposed one's
      {"Мир Ёлка", "мир елка"},
      {"日本語 Ω", "日本語 ω"},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EDMaterialNameIndex::folded(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded));
  }
}

class EDMaterialNameIndexFindTest : public ::testing::Test {
protected:
  LMRMaterialPtr material(const QString &name) {
    auto m = std::make_shared<LMRMaterial>();
    m->setName(name);
    return m;
  }
  // A plain scan of the folded names, as the index must answer.
  static std::vector<qsizetype> scanned(const QList<LMRMaterialPtr> &materials, const QString &query) {
    std::vector<qsizetype> places;
    const QString needle = EDMaterialNameIndex::folded(query);
    for (qsizetype i = 0; !needle.isEmpty() && i < materials.size(); ++i)
      if (materials[i] && EDMaterialNameIndex::folded(materials[i]->name()).contains(needle)) places.push_back(i);
    return places;
  }
  std::vector<qsizetype> found(const QString &query) {
    index.update(materials);
    std::vector<qsizetype> places{42};
    index.find(EDMaterialNameIndex::folded(query), places);
    return places;
  }
  void expectAsScanned(const QStringList &queries) {
    for (const auto &q : queries) {
      SCOPED_TRACE(q.toStdString());
      EXPECT_EQ(found(q), scanned(materials, q));
    }
  }

  QList<LMRMaterialPtr> materials;
  EDMaterialNameIndex index;
};

TEST_F(EDMaterialNameIndexFindTest, FindsWhatAScanOfTheFoldedNamesFinds) {
  const char *const words[] = {"Optics", "Éluard", "Lenses", "Prism", "Café", "Wave", "Mirror", "Noël", "Straße"};
  for (int i = 0; i < 400; ++i)
    materials << material(
        QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(words[i % 9]), QString::fromUtf8(words[(i / 9) % 9])).arg(i));
  materials << nullptr << material(QString()) << material(QStringLiteral("x"));
  expectAsScanned({"e", "x", "é", "el", "ELU", "eluard", "cafe", "noel", "prism wave", "ss", "sse", "s 1", "3", "99",
                   "zz", "optics éluard 9", "a name longer than every name in the list", " ", "\u0301"});
}

// A name folded once is folded again when its material is renamed; a list reordered or refilled
// without any write still finds each material where it now is.
TEST_F(EDMaterialNameIndexFindTest, FollowsRenamesMovesAndReplacementsWithoutAStaleName) {
  materials << material(QStringLiteral("Diffraction")) << material(QStringLiteral("Beams"))
            << material(QStringLiteral("Colour"));
  EXPECT_EQ(found(QStringLiteral("diffraction")), (std::vector<qsizetype>{0}));

  materials[0]->setName(QStringLiteral("Réfraction"));
  EXPECT_TRUE(found(QStringLiteral("diffraction")).empty()) << "the old name is gone";
  EXPECT_EQ(found(QStringLiteral("refraction")), (std::vector<qsizetype>{0}));
  EXPECT_EQ(found(QStringLiteral("r")), (std::vector<qsizetype>{0, 2}));

  materials.move(0, 2); // no model object written
  EXPECT_EQ(found(QStringLiteral("refr")), (std::vector<qsizetype>{2}));
  materials[1] = material(QStringLiteral("Beams again")); // another object at the same place
  materials.insert(0, materials[2]);
  expectAsScanned({"beams", "again", "refraction", "colour", "ou"});

  materials.clear();
  EXPECT_TRUE(found(QStringLiteral("r")).empty());
}

} // namespace

#include "AnnotationStoreFixture.h"

#include "UIKit/NSAttributedString.h"

namespace {

class AnnotationTextTest : public AnnotationStoreTest {
protected:
  AEAnnotationPtr highlight(const QString &representative, const QString &selected, int style = 3) {
    auto a = insert();
    a->setAnnotationRepresentativeText(representative);
    a->setAnnotationSelectedText(selected);
    a->setAnnotationStyle(style);
    return a;
  }
  // The marked part of a display text and its style.
  static QString marked(const NSMutableAttributedString &text, QVariant *style = nullptr) {
    for (NSUInteger i = 0; i < text.length(); ++i) {
      NSRange range;
      const QVariant value = text.attributeAtIndex(kAEAnnotationStyleAttributeName, i, &range);
      if (value.isValid()) {
        if (style) *style = value;
        return text.string().mid(qsizetype(range.location), qsizetype(range.length));
      }
    }
    return QString();
  }
};

const QString kEllipsis = QStringLiteral("…");

TEST_F(AnnotationTextTest, TheDisplayTextShowsTheSelectionInItsSentence) {
  // 120 characters; the selection ends at character 100.
  const QString sentence = QStringLiteral("Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xiii, "
                                          "omicron pi rho SIGMA TAU upsilon phi chi psi");
  ASSERT_EQ(sentence.size(), 120);
  const qsizetype at = sentence.indexOf(QStringLiteral("SIGMA TAU"));
  ASSERT_EQ(at + 9, 100);
  auto a = highlight(sentence, QStringLiteral("SIGMA TAU"));
  auto whole = a->annotatedAttributedString();
  EXPECT_EQ(whole->string(), sentence);
  QVariant style;
  EXPECT_EQ(marked(*whole, &style), QStringLiteral("SIGMA TAU"));
  EXPECT_EQ(style.toInt(), 3);

  auto shortened = AEAnnotation::annotatedAttributedStringForAnnotation(*a, 40);
  EXPECT_TRUE(shortened->string().startsWith(kEllipsis)) << shortened->string().toStdString();
  EXPECT_EQ(marked(*shortened), QStringLiteral("SIGMA TAU"));
  EXPECT_EQ(shortened->string(), kEllipsis + QStringLiteral("omicron pi rho SIGMA TAU upsilon phi chi psi"))
      << "cut after the comma, the clause that fits";

  auto missing = highlight(QStringLiteral("A sentence."), QStringLiteral("elsewhere"));
  EXPECT_EQ(missing->annotatedAttributedString()->string(), QStringLiteral("elsewhere"));
  EXPECT_EQ(marked(*missing->annotatedAttributedString()), QStringLiteral("elsewhere"));
  auto repeated = highlight(QStringLiteral("to be or not to be"), QStringLiteral("be"));
  EXPECT_EQ(repeated->annotatedAttributedString()->string(), QStringLiteral("be"));
  auto underline = highlight(QStringLiteral("Line one\rline two"), QStringLiteral("one"), 6);
  QVariant underlineStyle;
  EXPECT_EQ(marked(*underline->annotatedAttributedString(), &underlineStyle), QStringLiteral("one"));
  EXPECT_EQ(underlineStyle.toInt(), 6);
  auto bare = insert();
  EXPECT_FALSE(bare->annotatedAttributedString()) << "no text at all";
}

TEST_F(AnnotationTextTest, ShorteningsCutTheSentenceFromTheFront) {
  auto a = highlight(QString(), QString());
  const QString sentence = QStringLiteral("First part; second part goes on and then the target");
  const NSRange target = NSMakeRange(NSUInteger(sentence.indexOf(QStringLiteral("target"))), 6);
  const struct {
    const char *name;
    QString (*shorten)(const AEAnnotationProtocol &, const QString &, NSUInteger, NSRange *);
    NSUInteger budget;
    const char *result;
  } cases[] = {
      {"clause", &AEAnnotation::clauseForSelectedTextForAnnotation, 45, "second part goes on and then the target"},
      {"clause too long", &AEAnnotation::clauseForSelectedTextForAnnotation, 20, nullptr},
      {"words", &AEAnnotation::wordsForSelectedTextForAnnotation, 20, "and then the target"},
      {"letters", &AEAnnotation::lettersForSelectedTextForAnnotation, 10, "the target"},
      {"letters that fit", &AEAnnotation::lettersForSelectedTextForAnnotation, 100, nullptr},
  };
  for (const auto &c : cases) {
    NSRange range = target;
    const QString result = c.shorten(*a, sentence, c.budget, &range);
    EXPECT_EQ(result, c.result ? QString::fromUtf8(c.result) : QString()) << c.name;
    if (c.result) {
      EXPECT_EQ(result.mid(qsizetype(range.location), qsizetype(range.length)), QStringLiteral("target")) << c.name;
    }
  }
  EXPECT_TRUE(AEAnnotation::wordsForSelectedTextForAnnotation(*a, sentence, 10, nullptr).isNull()) << "no range";
}

TEST_F(AnnotationTextTest, SharingTextMarksWhereTheSelectionCutsASentence) {
  const struct {
    const char *name;
    QString representative;
    QString selected;
    NSRange stored;
    QString result;
  } cases[] = {
      {"inside one sentence", QStringLiteral("The quick brown fox jumps. It runs."), QStringLiteral("brown fox"),
       NSNotFoundRange(), QStringLiteral("…brown fox…")},
      {"up to the final stop", QStringLiteral("The quick brown fox jumps. It runs."),
       QStringLiteral("quick brown fox jumps"), NSNotFoundRange(), QStringLiteral("…quick brown fox jumps.")},
      {"a whole sentence", QStringLiteral("The quick brown fox jumps. It runs."), QStringLiteral("It runs."),
       NSNotFoundRange(), QStringLiteral("It runs.")},
      {"across sentences", QStringLiteral("The quick brown fox jumps. It runs fast."),
       QStringLiteral("fox jumps. It runs"), NSNotFoundRange(), QStringLiteral("…fox jumps. It runs…")},
      {"the stored range wins", QStringLiteral("one two one two."), QStringLiteral("two"), NSMakeRange(12, 3),
       QStringLiteral("…two.")},
      {"repeated without range", QStringLiteral("one two one two."), QStringLiteral("two"), NSNotFoundRange(),
       QStringLiteral("two")},
      {"no context", QString(), QStringLiteral("alone"), NSNotFoundRange(), QStringLiteral("alone")},
      {"Hebrew", QStringLiteral("שלום עולם ומלואו. זה מבחן."), QStringLiteral("עולם"), NSNotFoundRange(),
       QStringLiteral("…עולם…")},
      {"Hebrew to the stop", QStringLiteral("שלום עולם ומלואו. זה מבחן."), QStringLiteral("זה מבחן"), NSNotFoundRange(),
       QStringLiteral("זה מבחן.")},
  };
  for (const auto &c : cases) {
    auto a = highlight(c.representative, c.selected);
    if (c.stored.location != NSUInteger(NSNotFound)) a->setAnnotationSelectedTextRange(c.stored);
    EXPECT_EQ(AEAnnotation::contextAwareSelectedTextFromAnnotation(*a), c.result) << c.name;
  }
  EXPECT_EQ(AE::ae_occurrenceCountOfString(QStringLiteral("aaaa"), QStringLiteral("aa")), 2u);
  EXPECT_EQ(AE::ae_occurrenceCountOfString(QStringLiteral("aaaa"), QString()), 0u);
  EXPECT_EQ(AE::flattenedAnnotationString(QStringLiteral("a\nb\tc\u2028d")), QStringLiteral("a b c d"));
}

} // namespace

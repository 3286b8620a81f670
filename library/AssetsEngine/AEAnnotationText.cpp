// The texts that show an annotation's selection inside its sentence: the display text with the
// style attribute over the selection, the three shortenings from the front, and the sharing text
// with ellipses where the selection cuts a sentence.

#include "AssetsEngine/AEAnnotation.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSString.h"
#include "Logging/QVLogger.h"
#include "UIKit/NSAttributedString.h"

#include <vector>

namespace {

QString AEAnnotationText_ellipsis() {
  return NSLocalizedStringWithDefaultValue(QStringLiteral("Email_Ellipsis"), {}, *NSBundle::mainBundle(),
                                           QStringLiteral("…"), {});
}

bool AEAnnotationText_isBlank(QChar c) {
  return NSCharacterSet::whitespaceAndNewlineCharacterSet().characterIsMember(c);
}

QString AEAnnotationText_trimmed(const QString &text) {
  qsizetype start = 0, end = text.size();
  while (start < end && AEAnnotationText_isBlank(text[start]))
    ++start;
  while (end > start && AEAnnotationText_isBlank(text[end - 1]))
    --end;
  return text.mid(start, end - start);
}

// The shortened text, trimmed, with the range moved onto the selection's first occurrence in it.
QString AEAnnotationText_finish(const QString &sentence, const QString &shortened, NSRange *range) {
  const QString selection = sentence.mid(qsizetype(range->location), qsizetype(range->length));
  const QString result = AEAnnotationText_trimmed(shortened);
  const qsizetype at = result.indexOf(selection);
  *range = at >= 0 ? NSMakeRange(NSUInteger(at), range->length) : NSNotFoundRange();
  return result;
}

bool AEAnnotationText_refuse(const NSRange *range) {
  if (range) return false;
  QVLog(QStringLiteral("Invalid parameter not satisfying: %s"), "highlightedRange");
  return true;
}

struct AEAnnotationText_Sentence {
  NSRange range;            // as the break iterator gave it
  NSUInteger firstNonBlank; // absolute
  NSUInteger lastNonBlank;  // absolute, NSNotFound when the sentence is blank
};

std::vector<AEAnnotationText_Sentence> AEAnnotationText_sentences(const QString &text) {
  std::vector<AEAnnotationText_Sentence> sentences;
  NSString::enumerateSubstringsInRange(
      text, NSMakeRange(0, NSUInteger(text.size())), NSStringEnumerationBySentences,
      [&](const QString &, NSRange range, NSRange, bool *) {
        AEAnnotationText_Sentence s{range, NSUInteger(NSNotFound), NSUInteger(NSNotFound)};
        for (NSUInteger i = range.location; i < NSMaxRange(range); ++i)
          if (!AEAnnotationText_isBlank(text[qsizetype(i)])) {
            if (s.firstNonBlank == NSUInteger(NSNotFound)) s.firstNonBlank = i;
            s.lastNonBlank = i;
          }
        sentences.push_back(s);
      });
  return sentences;
}

} // namespace

namespace AE {

QString flattenedAnnotationString(const QString &text) {
  static const NSCharacterSet breaks = [] {
    NSCharacterSet set = NSCharacterSet::controlCharacterSet();
    set.formUnionWithCharacterSet(NSCharacterSet::newlineCharacterSet());
    return set;
  }();
  QString flat = text;
  for (qsizetype i = 0; i < flat.size(); ++i)
    if (breaks.characterIsMember(flat[i])) flat[i] = QLatin1Char(' ');
  return flat;
}

NSUInteger ae_occurrenceCountOfString(const QString &text, const QString &needle) {
  if (needle.isEmpty()) return 0;
  NSUInteger count = 0;
  for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
    ++count;
  return count;
}

} // namespace AE

std::shared_ptr<NSMutableAttributedString> AEAnnotation::annotatedAttributedString() const {
  return annotatedAttributedStringForAnnotation(*this, kAENoLengthLimit);
}

std::shared_ptr<NSMutableAttributedString>
AEAnnotation::annotatedAttributedStringWithString(const QString &text, NSInteger style, NSRange range) {
  auto attributed = std::make_shared<NSMutableAttributedString>(text);
  const NSRange whole = NSMakeRange(0, NSUInteger(text.size()));
  const NSRange marked = NSIntersectionRange(range, whole);
  if (marked.length > 0) attributed->addAttribute(kAEAnnotationStyleAttributeName, QVariant::fromValue(style), marked);
  return attributed;
}

bool AEAnnotation::isSelectedTextRepeatedInRepresentativeTextForAnnotation(const AEAnnotationProtocol &annotation) {
  const QString selected = annotation.annotationSelectedText();
  const QString representative = annotation.annotationRepresentativeText();
  if (selected.isNull() || representative.isNull()) return true;
  return AE::ae_occurrenceCountOfString(representative, selected) > 1;
}

std::shared_ptr<NSMutableAttributedString>
AEAnnotation::annotatedAttributedStringForAnnotation(const AEAnnotationProtocol &annotation,
                                                     NSUInteger possibleLength) {
  const QString context = AE::flattenedAnnotationString(annotation.annotationRepresentativeText());
  const QString selection = AE::flattenedAnnotationString(annotation.annotationSelectedText());
  QString text = selection;
  NSRange range = NSMakeRange(0, NSUInteger(selection.size()));
  if (NSUInteger(selection.size()) < possibleLength &&
      !isSelectedTextRepeatedInRepresentativeTextForAnnotation(annotation) && !context.isEmpty()) {
    const qsizetype found = context.indexOf(selection);
    if (found >= 0) {
      const NSRange inContext = NSMakeRange(NSUInteger(found), NSUInteger(selection.size()));
      if (NSMaxRange(inContext) <= possibleLength) {
        text = context;
        range = inContext;
      } else {
        NSRange shortenedRange = inContext;
        QString shortened = clauseForSelectedTextForAnnotation(annotation, context, possibleLength, &shortenedRange);
        if (shortened.isNull()) {
          shortenedRange = inContext;
          shortened = wordsForSelectedTextForAnnotation(annotation, context, possibleLength, &shortenedRange);
        }
        if (shortened.isNull()) {
          shortenedRange = inContext;
          shortened = lettersForSelectedTextForAnnotation(annotation, context, possibleLength, &shortenedRange);
        }
        if (!shortened.isNull()) {
          const QString ellipsis = AEAnnotationText_ellipsis();
          text = ellipsis + shortened;
          range = shortenedRange.location == NSUInteger(NSNotFound)
                      ? NSMakeRange(NSUInteger(ellipsis.size()), NSUInteger(shortened.size()))
                      : NSMakeRange(shortenedRange.location + NSUInteger(ellipsis.size()), shortenedRange.length);
        }
      }
    }
  }
  if (text.isEmpty()) {
    text = annotation.annotationRepresentativeText();
    range = NSMakeRange(0, NSUInteger(text.size()));
  }
  if (text.isNull()) return nullptr;
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return annotatedAttributedStringWithString(text, annotation.annotationStyle(), range);
}

QString AEAnnotation::clauseForSelectedTextForAnnotation(const AEAnnotationProtocol &, const QString &sentence,
                                                         NSUInteger possibleLength, NSRange *highlightedRange) {
  if (AEAnnotationText_refuse(highlightedRange)) return QString();
  const NSUInteger end = std::min(NSMaxRange(*highlightedRange), NSUInteger(sentence.size()));
  for (NSUInteger i = 0; i < end; ++i) {
    if (!sentence[qsizetype(i)].isPunct()) continue;
    if (end - (i + 1) <= possibleLength)
      return AEAnnotationText_finish(sentence, sentence.mid(qsizetype(i) + 1), highlightedRange);
  }
  return QString();
}

QString AEAnnotation::wordsForSelectedTextForAnnotation(const AEAnnotationProtocol &, const QString &sentence,
                                                        NSUInteger possibleLength, NSRange *highlightedRange) {
  if (AEAnnotationText_refuse(highlightedRange)) return QString();
  const NSUInteger end = std::min(NSMaxRange(*highlightedRange), NSUInteger(sentence.size()));
  NSUInteger start = NSUInteger(NSNotFound);
  NSString::enumerateSubstringsInRange(sentence, NSMakeRange(0, end), NSStringEnumerationByWords,
                                       [&](const QString &, NSRange word, NSRange, bool *stop) {
                                         if (end - word.location <= possibleLength) {
                                           start = word.location;
                                           *stop = true;
                                         }
                                       });
  if (start == NSUInteger(NSNotFound)) return QString();
  return AEAnnotationText_finish(sentence, sentence.mid(qsizetype(start)), highlightedRange);
}

QString AEAnnotation::lettersForSelectedTextForAnnotation(const AEAnnotationProtocol &, const QString &sentence,
                                                          NSUInteger possibleLength, NSRange *highlightedRange) {
  if (AEAnnotationText_refuse(highlightedRange)) return QString();
  const NSUInteger end = std::min(NSMaxRange(*highlightedRange), NSUInteger(sentence.size()));
  if (end <= possibleLength) return QString();
  return AEAnnotationText_finish(sentence, sentence.mid(qsizetype(end - possibleLength)), highlightedRange);
}

QString AEAnnotation::contextAwareSelectedTextFromAnnotation(const AEAnnotationProtocol &annotation) {
  const QString representative = annotation.annotationRepresentativeText();
  const QString selected = annotation.annotationSelectedText();
  NSRange range = annotation.annotationSelectedTextRange();
  const bool stored = range.location != NSUInteger(NSNotFound) && !representative.isEmpty() &&
                      NSMaxRange(range) <= NSUInteger(representative.size());
  if (!stored) {
    if (representative.isEmpty() || representative == selected ||
        AE::ae_occurrenceCountOfString(representative, selected) != 1)
      return selected;
    range = NSMakeRange(NSUInteger(representative.indexOf(selected)), NSUInteger(selected.size()));
  }
  const QString piece = representative.mid(qsizetype(range.location), qsizetype(range.length));
  const auto sentences = AEAnnotationText_sentences(representative);
  bool leading = false;
  QString trailing;
  NSString::enumerateSubstringsInRange(
      piece, NSMakeRange(0, NSUInteger(piece.size())), NSStringEnumerationBySentences,
      [&](const QString &, NSRange part, NSRange, bool *) {
        // The part's own first and last characters that are not blank, in the whole text.
        NSUInteger first = part.location, last = NSMaxRange(part);
        while (first < last && AEAnnotationText_isBlank(piece[qsizetype(first)]))
          ++first;
        while (last > first && AEAnnotationText_isBlank(piece[qsizetype(last) - 1]))
          --last;
        if (first == last) return;
        const NSUInteger start = range.location + first;
        const NSUInteger end = range.location + last - 1;
        for (const auto &s : sentences) {
          if (!NSLocationInRange(start, s.range) || s.lastNonBlank == NSUInteger(NSNotFound)) continue;
          if (start > s.firstNonBlank) leading = true;
          trailing.clear();
          if (end < s.lastNonBlank) {
            const QChar missing = representative[qsizetype(s.lastNonBlank)];
            trailing =
                (s.lastNonBlank - end == 1 && missing.isPunct()) ? QString(missing) : AEAnnotationText_ellipsis();
          }
          break;
        }
      });
  return (leading ? AEAnnotationText_ellipsis() : QString()) + piece + trailing;
}

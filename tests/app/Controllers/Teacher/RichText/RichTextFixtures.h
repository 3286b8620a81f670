#pragma once
// Rich text for the editor's tests: paragraphs starting with a tab are list items (they carry the
// list tab stop), others are ordinary; and a one-line description of attributed text run by run.

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "Foundation/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <QStringList>

#include <ostream>
#include <utility>
#include <vector>

// Readable failures for these tests' strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace lumora::test {

// The editors' replacement set (the info pages use the same).
inline const QVariantMap &editorAttributes() { return EDInfoDetailViewController::defaultInfoPageBodyAttributes(); }

// Lines joined by line feeds; a line beginning with a tab gets the list paragraph style.
inline NSMutableAttributedStringPtr listText(const QStringList &lines) {
  const QVariant font = QVariant::fromValue(UIFont::systemFontOfSize(16));
  const QVariant list = QVariant::fromValue(LMRRichTextView::listParagraphStyleFrom({}));
  auto out = std::make_shared<NSMutableAttributedString>(QString());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i] + (i + 1 < lines.size() ? QStringLiteral("\n") : QString());
    QVariantMap attributes{{NSFontAttributeName, font}};
    if (lines[i].startsWith(u'\t')) attributes.insert(NSParagraphStyleAttributeName, list);
    out->appendAttributedString(NSAttributedString(line, attributes));
  }
  return out;
}

// "[text|b i u s h link=URL list]" per run, styles by the editor's reading of them.
inline QString describeRuns(const NSAttributedString &text) {
  std::vector<std::pair<QString, QString>> pieces;
  for (const auto &run : text.runs()) {
    QStringList styles;
    const UIFontPtr font = run.attributes.value(NSFontAttributeName).value<UIFontPtr>();
    if (font && font->fontName() == QLatin1String(".HelveticaNeueInterface-MediumP4")) styles << QStringLiteral("b");
    if (run.attributes.contains(NSObliquenessAttributeName)) styles << QStringLiteral("i");
    if (run.attributes.contains(NSUnderlineStyleAttributeName)) styles << QStringLiteral("u");
    if (run.attributes.contains(NSStrikethroughStyleAttributeName)) styles << QStringLiteral("s");
    if (run.attributes.contains(NSBackgroundColorAttributeName)) styles << QStringLiteral("h");
    const NSURL link = LMR::linkURL(run.attributes.value(NSLinkAttributeName));
    if (!link.isNil()) styles << QStringLiteral("link=") + link.absoluteString();
    if (LMRRichTextView::isListParagraphStyle(run.attributes.value(NSParagraphStyleAttributeName)))
      styles << QStringLiteral("list");
    const QString chars = text.string().mid(qsizetype(run.location), qsizetype(run.length));
    // Runs that differ only in what the editor does not read count as one.
    if (!pieces.empty() && pieces.back().second == styles.join(u' '))
      pieces.back().first += chars;
    else
      pieces.push_back({chars, styles.join(u' ')});
  }
  QString out;
  for (auto [chars, styles] : pieces) {
    chars.replace(u'\n', QLatin1String("\\n")).replace(u'\t', QLatin1String("\\t"));
    out += u'[' + chars + u'|' + styles + u']';
  }
  return out;
}

} // namespace lumora::test

#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIFont.h"

namespace LMR {

void updateAttribute(NSMutableAttributedString &text, const QString &name, NSRange range, const QVariant &value) {
  text.removeAttribute(name, range);
  text.addAttribute(name, value, range);
}

NSMutableAttributedStringPtr attributedStringByConvertingHTML(const QString &html, const QVariantMap &replacements) {
  const NSAttributedStringPtr imported = NSAttributedStringInitWithData(
      html.toUtf8(), {{NSDocumentTypeDocumentAttribute, NSHTMLTextDocumentType},
                      {NSCharacterEncodingDocumentAttribute, NSUInteger(NSUTF8StringEncoding)}},
      nullptr, nullptr);
  if (!imported) return std::make_shared<NSMutableAttributedString>(QString());
  const NSMutableAttributedStringPtr result = imported->mutableCopy();

  const UIFontPtr font = replacements.value(NSFontAttributeName).value<UIFontPtr>();
  const CGFloat boldSize =
      replacements.contains(kEDBoldStyle) ? replacements.value(kEDBoldStyle).toDouble() : CGFloat(18);
  const auto &runs = imported->runs();
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    const NSRange range{run->location, run->length};
    const QVariantMap &attributes = run->attributes;
    if (font && attributes.contains(NSFontAttributeName)) {
      const UIFontPtr runFont = attributes.value(NSFontAttributeName).value<UIFontPtr>();
      const QString name = runFont ? runFont->fontName() : QString();
      updateAttribute(*result, NSFontAttributeName, range,
                      QVariant::fromValue(name.contains(QLatin1String("bold"), Qt::CaseInsensitive)
                                              ? UIFont::boldSystemFontOfSize(boldSize)
                                              : font));
      if (name.contains(QLatin1String("italic"), Qt::CaseInsensitive))
        updateAttribute(*result, NSObliquenessAttributeName, range, replacements.value(NSObliquenessAttributeName));
    }
    for (const QString &key :
         {NSBackgroundColorAttributeName, NSStrikethroughStyleAttributeName, NSUnderlineStyleAttributeName}) {
      if (replacements.contains(key) && attributes.contains(key))
        updateAttribute(*result, key, range, replacements.value(key));
    }
  }

  // List items keep their imported markers; their paragraphs take the editor's list tabs.
  const auto copyRuns = result->runs();
  for (const auto &run : copyRuns) {
    const auto style = run.attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
    if (!style || style->textLists().empty()) continue;
    auto listStyle = style->mutableCopy();
    listStyle->setTextLists({});
    listStyle->setTabStops({NSTextTab{NSTextAlignmentRight, 30}});
    listStyle->setDefaultTabInterval(36);
    updateAttribute(*result, NSParagraphStyleAttributeName, {run.location, run.length},
                    QVariant::fromValue(NSParagraphStylePtr(listStyle)));
  }
  return result;
}

} // namespace LMR

#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIFont.h"

#include "Text/NSString+QVAdditions.h"

namespace LMR {

NSURL linkURL(const QVariant &link) {
  if (link.canConvert<NSURL>()) return link.value<NSURL>();
  if (link.typeId() == QMetaType::QString) return NSURL::URLWithString(link.toString());
  return {};
}

bool isKeptLink(const NSURL &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

void updateAttribute(NSMutableAttributedString &text, const QString &name, NSRange range, const QVariant &value) {
  text.removeAttribute(name, range);
  text.addAttribute(name, value, range);
}

NSMutableAttributedStringPtr attributedStringByConvertingHTML(const QString &html, const QVariantMap &replacements) {
  if (html.trimmed().isEmpty()) return std::make_shared<NSMutableAttributedString>(QString());
  const UIFontPtr font = replacements.value(NSFontAttributeName).value<UIFontPtr>();
  const NSAttributedStringPtr imported = NSAttributedStringInitWithData(
      html.toUtf8(), {{NSDocumentTypeDocumentAttribute, NSHTMLTextDocumentType},
                      {NSCharacterEncodingDocumentAttribute, NSUInteger(NSUTF8StringEncoding)}},
      nullptr, nullptr);
  if (!imported || imported->length() == 0) {
    // Nothing read as HTML: the text in it is still worth showing.
    QVariantMap plain;
    if (font) plain.insert(NSFontAttributeName, QVariant::fromValue(font));
    return std::make_shared<NSMutableAttributedString>(QV::stringByStrippingHTML(html), plain);
  }
  const NSMutableAttributedStringPtr result = imported->mutableCopy();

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
      if (name.contains(QLatin1String("italic"), Qt::CaseInsensitive) &&
          replacements.contains(NSObliquenessAttributeName))
        updateAttribute(*result, NSObliquenessAttributeName, range, replacements.value(NSObliquenessAttributeName));
    }
    // A script or file link in stored text is never made tappable; its words stay.
    if (attributes.contains(NSLinkAttributeName) && !isKeptLink(linkURL(attributes.value(NSLinkAttributeName))))
      result->removeAttribute(NSLinkAttributeName, range);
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

#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIFont.h"

#include "Text/NSString+QVAdditions.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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
  // Each run's attributes are replaced on their own, so the text is built run by run: editing a
  // copy in place would cost time in the square of the runs.
  const auto result = std::make_shared<NSMutableAttributedString>(QString());
  const CGFloat boldSize =
      replacements.contains(kEDBoldStyle) ? replacements.value(kEDBoldStyle).toDouble() : CGFloat(18);
  // One list style for each imported one, so that the runs of an item stay one run.
  std::map<const NSParagraphStyle *, NSParagraphStylePtr> listStyles;
  // The import uses a few faces for every run: each is looked at once.
  struct Face {
    QVariant font;
    bool italic;
  };
  std::map<const UIFont *, Face> faces;
  // Runs of one style share their attributes: what they became is kept for the styles met last.
  std::vector<std::pair<QVariantMap, QVariantMap>> recent;
  for (const auto &run : imported->runs()) {
    const auto seen = std::find_if(recent.begin(), recent.end(),
                                   [&run](const auto &pair) { return pair.first.isSharedWith(run.attributes); });
    if (seen != recent.end()) {
      result->appendAttributedString(NSAttributedString(
          imported->string().mid(qsizetype(run.location), qsizetype(run.length)), seen->second));
      continue;
    }
    QVariantMap attributes = run.attributes;
    if (font && attributes.contains(NSFontAttributeName)) {
      const UIFontPtr runFont = attributes.value(NSFontAttributeName).value<UIFontPtr>();
      auto face = faces.find(runFont.get());
      if (face == faces.end()) {
        const QString name = runFont ? runFont->fontName() : QString();
        face = faces
                   .emplace(runFont.get(),
                            Face{QVariant::fromValue(name.contains(QLatin1String("bold"), Qt::CaseInsensitive)
                                                         ? UIFont::boldSystemFontOfSize(boldSize)
                                                         : font),
                                 name.contains(QLatin1String("italic"), Qt::CaseInsensitive)})
                   .first;
      }
      attributes.insert(NSFontAttributeName, face->second.font);
      if (face->second.italic && replacements.contains(NSObliquenessAttributeName))
        attributes.insert(NSObliquenessAttributeName, replacements.value(NSObliquenessAttributeName));
    }
    for (const QString &key :
         {NSBackgroundColorAttributeName, NSStrikethroughStyleAttributeName, NSUnderlineStyleAttributeName}) {
      if (replacements.contains(key) && attributes.contains(key)) attributes.insert(key, replacements.value(key));
    }
    // A script or file link in stored text is never made tappable; its words stay.
    if (attributes.contains(NSLinkAttributeName) && !isKeptLink(linkURL(attributes.value(NSLinkAttributeName))))
      attributes.remove(NSLinkAttributeName);
    // List items keep their imported markers; their paragraphs take the editor's list tabs.
    const auto style = attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
    if (style && !style->textLists().empty()) {
      NSParagraphStylePtr &list = listStyles[style.get()];
      if (!list) {
        auto made = style->mutableCopy();
        made->setTextLists({});
        made->setTabStops({NSTextTab{NSTextAlignmentRight, 30}});
        made->setDefaultTabInterval(36);
        list = made;
      }
      attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(list));
    }
    if (recent.size() == 8) recent.pop_back();
    recent.insert(recent.begin(), {run.attributes, attributes});
    result->appendAttributedString(NSAttributedString(
        imported->string().mid(qsizetype(run.location), qsizetype(run.length)), attributes));
  }
  return result;
}

} // namespace LMR

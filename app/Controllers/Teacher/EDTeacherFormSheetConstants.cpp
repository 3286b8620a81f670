#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"

#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"

#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIFont.h"

namespace {
QVariantMap EDFormSheet_attributes(const UIColorPtr &color, const NSParagraphStylePtr &style) {
  return {{NSForegroundColorAttributeName, QVariant::fromValue(color)},
          {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14))},
          {NSParagraphStyleAttributeName, QVariant::fromValue(style)}};
}
} // namespace

EDCellTextFieldPtr EDTeacherFormSheetConstants::newTextFieldWithTitle(const QString &title,
                                                                     const QString &placeholderText,
                                                                     const std::shared_ptr<UITextFieldDelegate> &delegate) {
  auto row = EDCellTextField::make(CGRectZero, title, placeholderText);
  row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  row->rightTextField()->setTextColor(UIColor::grayColor());
  row->rightTextField()->setDelegate(delegate);
  row->setBottomBorderHidden(true);
  return row;
}

std::shared_ptr<NSAttributedString> EDTeacherFormSheetConstants::explanationAttributedStringForString(const QString &string) {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setLineSpacing(4);
  return std::make_shared<NSAttributedString>(string, EDFormSheet_attributes(UIColor::grayColor(), style));
}

std::shared_ptr<NSAttributedString>
EDTeacherFormSheetConstants::attributedStringWithHighlightColor(const UIColorPtr &color, const QString &templateString,
                                                                const QStringList &highlightedSnippets) {
  const NSParagraphStylePtr style = ED::mutableParagraphStyleWithExactLineHeight(16);
  auto text = std::make_shared<NSMutableAttributedString>(templateString,
                                                          EDFormSheet_attributes(UIColor::grayColor(), style));
  for (const QString &snippet : highlightedSnippets) {
    const qsizetype at = text->string().indexOf(QStringLiteral("%@"));
    if (at < 0) continue;
    // Put in as text: the snippet's own "%@" may be filled by a later snippet.
    text->replaceCharactersInRangeWithAttributedString(NSMakeRange(NSUInteger(at), 2),
                                                      NSAttributedString(snippet, EDFormSheet_attributes(color, style)));
  }
  return std::make_shared<NSAttributedString>(*text);
}

UILabelPtr EDTeacherFormSheetConstants::inputSectionLabelWithTitle(const QString &title) {
  auto label = std::make_shared<UILabel>();
  label->setText(title);
  label->setTextColor(UIColor::grayColor());
  label->setFont(UIFont::systemFontOfSize(14));
  label->sizeToFit();
  return label;
}

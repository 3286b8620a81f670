#include "Views/QVSearchBar.h"

#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"

std::shared_ptr<QVSearchBar> QVSearchBar::searchBarWithFrame(const CGRect &frame) {
  auto bar = std::make_shared<QVSearchBar>(frame);
  bar->setBorderStyle(UITextBorderStyleNone);
  bar->setReturnKeyType(UIReturnKeySearch);
  bar->setClearButtonMode(UITextFieldViewModeWhileEditing);
  const UIImagePtr magnifier = UIImage::imageNamed(QStringLiteral("SearchIcon.png"));
  bar->setLeftView(std::make_shared<UIImageView>(magnifier));
  bar->setLeftViewMode(UITextFieldViewModeAlways);
  if (magnifier) bar->m_magSize = magnifier->size();
  bar->setFont(UIFont::systemFontOfSize(15));
  if (const UIImagePtr art = UIImage::imageNamed(QStringLiteral("SearchBackground.png")))
    bar->setBackground(art->stretchableImageWithLeftCapWidth(15, NSInteger(art->size().height / 2)));
  return bar;
}

CGRect QVSearchBar::leftViewRectForBounds(const CGRect &) const {
  return CGRectMake(7, 8, m_magSize.width, m_magSize.height);
}

CGRect QVSearchBar::textRectForBounds(const CGRect &bounds) const {
  const CGFloat inset = m_magSize.width + 10;
  return CGRectMake(bounds.origin.x + inset, bounds.origin.y + 6, bounds.size.width - inset, bounds.size.height);
}

CGRect QVSearchBar::placeholderRectForBounds(const CGRect &bounds) const {
  return CGRectOffset(textRectForBounds(bounds), 2, 0);
}

CGRect QVSearchBar::editingRectForBounds(const CGRect &bounds) const { return textRectForBounds(bounds); }

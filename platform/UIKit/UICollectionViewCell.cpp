#include "UICollectionViewCell.h"

const UIViewPtr &UICollectionViewCell::contentView() const {
  if (!m_contentView) {
    m_contentView = std::make_shared<UIView>(bounds());
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const_cast<UICollectionViewCell *>(this)->addSubview(m_contentView);
  }
  return m_contentView;
}

void UICollectionViewCell::setBackgroundView(const UIViewPtr &view) {
  if (m_backgroundView == view) return;
  if (m_backgroundView) m_backgroundView->removeFromSuperview();
  m_backgroundView = view;
  if (view) {
    view->setFrame(bounds());
    insertSubviewAtIndex(view, 0);
  }
}

void UICollectionViewCell::layoutSubviews() {
  if (m_backgroundView) m_backgroundView->setFrame(bounds());
  if (m_contentView) m_contentView->setFrame(bounds());
}

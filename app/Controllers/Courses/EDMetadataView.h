#pragma once
// A two-column grid of a material's metadata: a grey right-aligned caption and its value on each
// 20-point line. The material card shows it in its own look (smaller type, the captions in a
// column of a third of the width).

#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

#include <QStringList>

#include <memory>
#include <vector>

class EDMetadataView;
using EDMetadataViewPtr = std::shared_ptr<EDMetadataView>;

class EDMetadataView : public UIView {
public:
  enum class Look { Standard, Card };
  // One value per caption; a caption without a value shows an empty value. Views are set up once
  // shared: make them through the factory.
  static EDMetadataViewPtr make(const CGRect &frame, const QStringList &titles, const QStringList &details,
                                Look look = Look::Standard);
  EDMetadataView(const CGRect &frame, const QStringList &titles, const QStringList &details,
                 Look look = Look::Standard)
      : UIView(frame), m_titles(titles), m_details(details), m_look(look) {}

  const QStringList &titles() const { return m_titles; }
  const QStringList &details() const { return m_details; }
  const std::vector<UILabelPtr> &titleLabels() const { return m_titleLabels; }
  const std::vector<UILabelPtr> &detailLabels() const { return m_detailLabels; }

  // The offered width, 20 points per line.
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

private:
  void setUp();

  QStringList m_titles;
  QStringList m_details;
  Look m_look = Look::Standard;
  std::vector<UILabelPtr> m_titleLabels;
  std::vector<UILabelPtr> m_detailLabels;
};

// The scroll view under the course materials header: a drag that starts on a button still scrolls.
class EDMaterialHeaderScrollView : public UIScrollView {
public:
  using UIScrollView::UIScrollView;
  bool touchesShouldCancelInContentView(const UIViewPtr &) override { return true; }
};

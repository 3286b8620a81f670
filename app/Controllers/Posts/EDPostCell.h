#pragma once
// The table row of one post summary view, in the standard form (the notepad) or the detailed form
// (the course lists): it gives the view its margins and works out row heights from the post alone.

#include "Controllers/Posts/EDPostView.h"

#include "Shell/Tables/EDTableViewCell.h"

#include <memory>

class EDPostCell;
using EDPostCellPtr = std::shared_ptr<EDPostCell>;

class EDPostCellData : public EDTableCellData {
public:
  explicit EDPostCellData(EDPostDataSourcePtr post) : m_post(std::move(post)) {}
  static std::shared_ptr<EDPostCellData> cellDataWithPost(const EDPostDataSourcePtr &post) {
    return std::make_shared<EDPostCellData>(post);
  }
  const EDPostDataSourcePtr &post() const { return m_post; }

private:
  EDPostDataSourcePtr m_post;
};

class EDPostCell : public EDTableViewCell {
public:
  explicit EDPostCell(UITableViewCellStyle style = UITableViewCellStyleDefault, const QString &reuseIdentifier = {});

  // The margins the cell gives its view, by form and idiom.
  static CGFloat leftMarginDetailed(bool detailed);
  static CGFloat rightMarginDetailed(bool detailed);
  // The row height of the post without its assignment widgets.
  static CGFloat heightForPost(const EDPostDataSourcePtr &post, CGFloat width, bool detailed, bool showsTopic,
                               std::optional<NSUInteger> discussionsCount = std::nullopt);

  // Set before the view is first used.
  bool isDetailed() const { return m_detailed; }
  void setIsDetailed(bool detailed) { m_detailed = detailed; }
  bool showsTopic() const { return m_showsTopic; }
  void setShowsTopic(bool shows);
  // Made on first use in the cell's form.
  const EDPostViewPtr &postView();

  void setData(const EDTableCellDataPtr &data) override;
  void setSelectedAnimated(bool selected, bool animated) override;
  void prepareForReuse() override;
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  void layoutPostView();

  bool m_detailed = false;
  bool m_showsTopic = false;
  EDPostViewPtr m_postView;
};

#pragma once
// One search hit: a bold title from the hit's object, below it a grey snippet of the matching text
// cut at layout to fit its lines with the term in bold, and for courses, info pages and materials
// a thumbnail on the left. Title and snippet lines always add up to four.

#include "Shell/Tables/EDTableViewCell.h"
#include "Shell/Views/EDAsyncImageView.h"
#include "Shell/Views/QVBoldRangeLabel.h"

#include "UIKit/UILabel.h"

#include <QString>

#include <typeinfo>
#include <memory>

class EDBaseCourse;
class EDMaterial;
class EDNoteCellData;
class EDPost;
class EDTopic;
class EDWebPage;
class EDSearchResultCell;
using EDSearchResultCellPtr = std::shared_ptr<EDSearchResultCell>;

class EDSearchResultCell : public EDTableViewCell, public EDAsyncImageViewDelegate {
public:
  // The hit's object: a course, page, topic, post or material, or a note's cell data.
  using Asset = std::shared_ptr<void>;

  // initWithResultType:reuseIdentifier:.
  static EDSearchResultCellPtr makeWithResultType(std::int32_t resultType, const QString &reuseIdentifier);
  EDSearchResultCell(UITableViewCellStyle style, const QString &reuseIdentifier);
  static CGFloat cellHeight() { return 90; }

  std::int32_t resultType() const { return m_resultType; }
  const Asset &asset() const { return m_asset; }
  // The object must be of the kind's class (the typed setters below); another sets no title.
  void setCourseAsset(const std::shared_ptr<EDBaseCourse> &course);
  void setInfoPageAsset(const std::shared_ptr<EDWebPage> &page);
  void setTopicAsset(const std::shared_ptr<EDTopic> &topic);
  void setPostAsset(const std::shared_ptr<EDPost> &post);
  void setNoteAsset(const std::shared_ptr<EDNoteCellData> &note);
  void setMaterialAsset(const std::shared_ptr<EDMaterial> &material);
  template <class T> std::shared_ptr<T> assetAs() const {
    return m_assetType == &typeid(T) ? std::static_pointer_cast<T>(m_asset) : nullptr;
  }

  const QString &fullContextString() const { return m_fullContextString; }
  const QString &searchString() const { return m_searchString; }
  // Takes the recent session's string as the term; the snippet is cut at the next layout.
  void setContextString(const QString &context);

  const UILabelPtr &titleLabel();
  const QVBoldRangeLabelPtr &contextLabel();
  const EDAsyncImageViewPtr &thumbnailImageView();
  bool hasThumbnailImageView() const { return bool(m_thumbnail); }

  void layoutSubviews() override;
  void layoutWithoutAnimation();
  void prepareForReuse() override;
  void imageViewDidUpdate(const EDAsyncImageViewPtr &view) override;

private:
  // Whether the object is new: the same one again changes nothing.
  bool storeAsset(const Asset &asset, const std::type_info &type);

  std::int32_t m_resultType = 0;
  Asset m_asset;
  const std::type_info *m_assetType = nullptr;
  QString m_fullContextString;
  QString m_searchString;
  UILabelPtr m_titleLabel;
  QVBoldRangeLabelPtr m_contextLabel;
  EDAsyncImageViewPtr m_thumbnail;
};

// The row that opens all results of one kind; the table sets its see-all text.
class EDSearchShowAllCell : public EDTableViewCell {
public:
  static std::shared_ptr<EDSearchShowAllCell> makeWithStyle(UITableViewCellStyle style, const QString &reuseIdentifier);
  EDSearchShowAllCell(UITableViewCellStyle style, const QString &reuseIdentifier);
  std::int32_t resultType() const { return m_resultType; }
  void setResultType(std::int32_t type) { m_resultType = type; }

private:
  std::int32_t m_resultType = 0;
};

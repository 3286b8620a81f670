#include "Controllers/Search/EDSearchResultCell.h"

#include "Controllers/Search/EDSearchResult.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Controllers/Notes/EDNoteCellData.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Foundation/NSLocalizedString.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Sync/EDMaterialManager.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include <cmath>

EDSearchResultCellPtr EDSearchResultCell::makeWithResultType(std::int32_t resultType, const QString &reuseIdentifier) {
  auto cell = EDTableViewCell::make<EDSearchResultCell>(UITableViewCellStyleDefault, reuseIdentifier);
  cell->m_resultType = resultType;
  // No selection background of its own: the platform's default shows.
  cell->setSelectedBackgroundView(nullptr);
  return cell;
}

EDSearchResultCell::EDSearchResultCell(UITableViewCellStyle, const QString &reuseIdentifier)
    : EDTableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {}

bool EDSearchResultCell::storeAsset(const Asset &asset, const std::type_info &type) {
  if (asset == m_asset) return false;
  m_asset = asset;
  m_assetType = asset ? &type : nullptr;
  return true;
}

void EDSearchResultCell::setCourseAsset(const std::shared_ptr<EDBaseCourse> &course) {
  if (!storeAsset(course, typeid(EDBaseCourse))) return;
  if (m_resultType != EDSearchResultTypeCourse) return;
  titleLabel()->setText(course ? course->longName() : QString());
  thumbnailImageView()->setImage(UIImage::imageNamed(QStringLiteral("greyplaceholder")));
}

void EDSearchResultCell::setInfoPageAsset(const std::shared_ptr<EDWebPage> &page) {
  if (!storeAsset(page, typeid(EDWebPage))) return;
  if (m_resultType != EDSearchResultTypeInfo) return;
  titleLabel()->setText(page ? page->title() : QString());
  thumbnailImageView()->setImage(UIImage::imageNamed(QStringLiteral("greyplaceholder")));
}

void EDSearchResultCell::setTopicAsset(const std::shared_ptr<EDTopic> &topic) {
  if (!storeAsset(topic, typeid(EDTopic))) return;
  if (m_resultType != EDSearchResultTypeInfo) return;
  titleLabel()->setText(topic ? NSLocalizedString(QStringLiteral("Outline")) : QString());
  thumbnailImageView()->setImage(UIImage::imageNamed(QStringLiteral("greyplaceholder")));
}

void EDSearchResultCell::setPostAsset(const std::shared_ptr<EDPost> &post) {
  if (!storeAsset(post, typeid(EDPost))) return;
  if (m_resultType == EDSearchResultTypePost && post) titleLabel()->setText(post->title());
}

void EDSearchResultCell::setNoteAsset(const std::shared_ptr<EDNoteCellData> &data) {
  if (!storeAsset(data, typeid(EDNoteCellData))) return;
  if (m_resultType != EDSearchResultTypeNote || !data || !data->note()) return;
  const auto &note = data->note();
  QString title;
  switch (note->annotationType()) {
  case 3: title = note->annotationNote(); break;
  case 2:
    title = !note->annotationNote().isEmpty()           ? note->annotationNote()
            : !note->annotationSelectedText().isEmpty() ? note->annotationSelectedText()
                                                        : NSLocalizedString(QStringLiteral("Book Note"));
    break;
  case 1:
    title = NSLocalizedString(QStringLiteral("Course Note"));
    setContextString(note->annotationNote());
    break;
  default: title = NSLocalizedString(QStringLiteral("Unknown Note")); break;
  }
  titleLabel()->setText(title);
}

void EDSearchResultCell::setMaterialAsset(const std::shared_ptr<EDMaterial> &material) {
  if (!storeAsset(material, typeid(EDMaterial))) return;
  if (m_resultType != EDSearchResultTypeMaterial || !material) return;
  titleLabel()->setText(material->title());
  const auto &thumbnail = thumbnailImageView();
  if (const auto manager = EDMaterialManager::sharedInstance()) thumbnail->setImageCache(manager->imageCache());
  thumbnail->setDelegate(std::static_pointer_cast<EDSearchResultCell>(shared_from_this()));
  thumbnail->setMaterialIDUrlPlaceholderImage(material->objectID(), NSURL(), material->defaultThumbnail());
}

void EDSearchResultCell::setContextString(const QString &context) {
  m_fullContextString = context;
  const auto search = EDSearchViewController::sharedController();
  const auto session = search ? search->recentSearchSession() : nullptr;
  m_searchString = session ? session->searchString() : QString();
  setNeedsLayout();
}

const UILabelPtr &EDSearchResultCell::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<UILabel>(CGRectZero);
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setNumberOfLines(2);
    addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const QVBoldRangeLabelPtr &EDSearchResultCell::contextLabel() {
  if (!m_contextLabel) {
    m_contextLabel = std::make_shared<QVBoldRangeLabel>(CGRectZero);
    m_contextLabel->setFont(UIFont::systemFontOfSize(14));
    m_contextLabel->setTextColor(UIColor::colorWithWhite(90.0 / 255.0, 1));
    m_contextLabel->setNumberOfLines(3);
    m_contextLabel->setBoldColor(UIColor::blackColor());
    addSubview(m_contextLabel);
  }
  return m_contextLabel;
}

const EDAsyncImageViewPtr &EDSearchResultCell::thumbnailImageView() {
  if (!m_thumbnail) {
    m_thumbnail = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, 60, 60));
    m_thumbnail->setContentMode(UIViewContentModeScaleAspectFit);
    addSubview(m_thumbnail);
  }
  return m_thumbnail;
}

void EDSearchResultCell::layoutSubviews() {
  UIView::performWithoutAnimation([this] {
    EDTableViewCell::layoutSubviews();
    layoutWithoutAnimation();
  });
}

void EDSearchResultCell::layoutWithoutAnimation() {
  const CGRect b = bounds();
  CGFloat right = CGRectGetMaxX(b) - 15;
  if (accessoryView()) right -= 20;
  CGFloat x0 = 15;
  if (m_thumbnail) {
    CGRect t = m_thumbnail->frame();
    t.origin = CGPointMake(15, 10);
    m_thumbnail->setFrame(t);
    x0 = CGRectGetMaxX(t) + 8;
  }
  const CGFloat width = right - x0;
  const auto &title = titleLabel();
  const auto titleFont = title->font();
  title->setFrame(CGRectIntegral(CGRectMake(x0, 10 - (titleFont->ascender() - titleFont->capHeight()), width,
                                            title->frame().size.height)));
  const CGSize fitted = title->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  CGRect tf = title->frame();
  tf.size = CGSizeMake(std::min(fitted.width, width), title->text().isEmpty() ? 0 : fitted.height);
  title->setFrame(tf);
  const NSInteger titleLines =
      titleFont->lineHeight() > 0 ? NSInteger(std::lround(tf.size.height / titleFont->lineHeight())) : 0;

  const auto &context = contextLabel();
  const NSInteger lines = std::max<NSInteger>(0, 4 - titleLines);
  context->setNumberOfLines(lines);
  context->setFrame(CGRectIntegral(
      CGRectMake(x0, CGRectGetMaxY(tf), width, context->font()->lineHeight() * CGFloat(lines))));
  if (!m_fullContextString.isNull()) {
    const QString snippet = ED::tailStringContainingSubstring(m_fullContextString, m_searchString,
                                                              context->bounds().size, UIFont::systemFontOfSize(14));
    context->setText(snippet);
    if (snippet.isEmpty()) {
      context->setBoldRange(NSMakeRange(0, 0));
    } else {
      const qsizetype at = m_searchString.isEmpty() ? -1 : snippet.indexOf(m_searchString, 0, Qt::CaseInsensitive);
      context->setBoldRange(at < 0 ? NSMakeRange(NSNotFound, 0) : NSMakeRange(NSUInteger(at), NSUInteger(m_searchString.size())));
    }
    context->setNeedsDisplay();
  }
}

void EDSearchResultCell::prepareForReuse() {
  EDTableViewCell::prepareForReuse();
  m_asset.reset();
  m_assetType = nullptr;
  m_fullContextString = QString();
  m_searchString = QString();
  titleLabel()->setText(QStringLiteral(""));
  contextLabel()->setText(QStringLiteral(""));
  if (m_thumbnail) {
    m_thumbnail->setMaterialID(nullptr);
    m_thumbnail->setImage(nullptr);
  }
  m_resultType = 0;
}

void EDSearchResultCell::imageViewDidUpdate(const EDAsyncImageViewPtr &) { setNeedsDisplay(); }

std::shared_ptr<EDSearchShowAllCell> EDSearchShowAllCell::makeWithStyle(UITableViewCellStyle style,
                                                                        const QString &reuseIdentifier) {
  auto cell = EDTableViewCell::make<EDSearchShowAllCell>(style, reuseIdentifier);
  const auto &label = cell->textLabel();
  label->setFont(UIFont::systemFontOfSize(17));
  label->setTextColor(cell->tintColor());
  label->setTextAlignment(NSTextAlignmentNatural);
  cell->setSelectedBackgroundView(nullptr);
  return cell;
}

EDSearchShowAllCell::EDSearchShowAllCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

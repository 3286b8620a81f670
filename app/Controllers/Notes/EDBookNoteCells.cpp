#include "Controllers/Notes/EDBookNoteCells.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Posts/EDMeasuredTextHeights.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterialBook.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/NSStringDrawing.h"

#include <algorithm>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDBaseBookNoteCell, {"_coverButton", [](const EDBaseBookNoteCell &o) { return o.coverButton(); }});

namespace {

CGFloat EDBookNote_fittedWidth(const UILabelPtr &label) {
  return label->sizeThatFits(CGSizeMake(10000, 10000)).width;
}

CGFloat EDBookNote_fittedHeight(const UILabelPtr &label) {
  return label->sizeThatFits(CGSizeMake(10000, 10000)).height;
}

// The note's text in the body's font, as one map while the font is the usual one: its heights are
// then remembered across rows and reloads.
QVariantMap EDHighlightNote_bodyAttributes(const UIFontPtr &font) {
  static const UIFontPtr usual = UIFont::systemFontOfSize(16);
  static const QVariantMap usualAttributes{{NSFontAttributeName, QVariant::fromValue(usual)}};
  if (font && font->fontName() == usual->fontName() && font->pointSize() == usual->pointSize())
    return usualAttributes;
  return {{NSFontAttributeName, QVariant::fromValue(font)}};
}

} // namespace

// MARK: - Base

CGFloat EDBaseBookNoteCell::coverBox() const { return QVDeviceIsPadIdiom() ? 80 : 48; }

const EDAsyncImageViewPtr &EDBaseBookNoteCell::bookCoverImageView() {
  if (!m_bookCoverImageView) {
    const CGFloat box = coverBox();
    m_bookCoverImageView = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, box, box));
    if (const auto manager = EDMaterialManager::sharedInstance()) m_bookCoverImageView->setImageCache(manager->imageCache());
    m_bookCoverImageView->layer()->setBorderWidth(1);
    m_bookCoverImageView->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.25)->CGColor());
    m_bookCoverImageView->setDelegate(std::dynamic_pointer_cast<EDAsyncImageViewDelegate>(
        std::static_pointer_cast<EDBaseBookNoteCell>(std::static_pointer_cast<UIView>(shared_from_this()))));
    contentView()->addSubview(m_bookCoverImageView);
  }
  return m_bookCoverImageView;
}

const UILabelPtr &EDBaseBookNoteCell::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(16));
    m_titleLabel->setTextColor(UIColor::colorWithRed(35 / 255.0, 35 / 255.0, 35 / 255.0, 1));
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    if (QVDeviceIsPadIdiom()) {
      m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
      m_titleLabel->setClipsToBounds(true);
    }
    contentView()->addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const UILabelPtr &EDBaseBookNoteCell::authorLabel() {
  if (!m_authorLabel) {
    m_authorLabel = std::make_shared<UILabel>();
    m_authorLabel->setFont(UIFont::systemFontOfSize(QVDeviceIsPadIdiom() ? 16 : 14));
    m_authorLabel->setTextColor(UIColor::colorWithRed(122 / 255.0, 122 / 255.0, 122 / 255.0, 1));
    m_authorLabel->setBackgroundColor(UIColor::clearColor());
    if (QVDeviceIsPadIdiom()) m_authorLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    contentView()->addSubview(m_authorLabel);
  }
  return m_authorLabel;
}

std::shared_ptr<EDMaterial> EDBaseBookNoteCell::shownMaterial() const {
  if (m_material) return m_material;
  return data() ? data()->material() : nullptr;
}

bool EDBaseBookNoteCell::isEmptyString(const QString &text) {
  for (const QChar c : text)
    if (c != u' ' && c != u'\t') return false;
  return true;
}

QString EDBaseBookNoteCell::linkText() const {
  const auto material = shownMaterial();
  if (material && material->isDownloaded()) return NSLocalizedString(QStringLiteral("View in Paginet"));
  if (material && material->isDownloading()) return NSLocalizedString(QStringLiteral("Downloading"));
  if (material && material->isDownloadable() && material->canInitiateDownload()) {
    const auto reachability = ED::sharedReachability();
    if (reachability && reachability->currentReachabilityStatus() == NotReachable) return QStringLiteral("");
    return EDMaterial::getNameForType(material->materialType());
  }
  return NSLocalizedString(QStringLiteral("View in Catalog"));
}

void EDBaseBookNoteCell::openInPaginet() {
  if (isEditing()) return;
  const auto material = shownMaterial();
  const auto root = EDRootViewController::sharedInstance();
  if (material && material->isDownloaded()) {
    const auto note = data() ? data()->note() : nullptr;
    if (root && note)
      root->presentBookForURL(EDUtil::paginetURLWithBook(std::dynamic_pointer_cast<EDMaterialBook>(material), *note));
  } else if (material && material->isDownloading()) {
    // Nothing until it is on the device.
  } else if (material && material->isDownloadable() && material->canInitiateDownload()) {
    if (const auto downloader = EDMaterialDownloader::sharedInstance()) downloader->addDownloadWithMaterial(material, false);
  } else if (root && material) {
    root->presentStoreSheet(material);
  }
}

CGFloat EDBaseBookNoteCell::baseOrigin() const {
  const CGFloat cover = m_bookCoverImageView ? m_bookCoverImageView->frame().size.height : coverBox();
  return EDNoteCell::baseOrigin() + cover;
}

CGFloat EDBaseBookNoteCell::bodyDrop() const { return QVDeviceIsPadIdiom() ? 15 : 0; }

void EDBaseBookNoteCell::setData(const EDNoteCellDataPtr &snapshot) {
  EDNoteCell::setData(snapshot);
  const auto material = snapshot ? snapshot->material() : nullptr;
  const auto &cover = bookCoverImageView();
  if (material && !NSManagedObjectIDEqual(cover->materialID(), material->objectID())) {
    cover->setMaterialIDUrlPlaceholderImage(material->objectID(), NSURL(), material->defaultThumbnail());
    cover->loadImage();
  }
  const auto book = std::dynamic_pointer_cast<EDMaterialBook>(material);
  const bool pad = QVDeviceIsPadIdiom();
  titleLabel()->setText(book ? book->title() : QString());
  const QString author = book ? book->attribution() : QString();
  authorLabel()->setText(author.isEmpty() ? QString()
                                          : (pad ? QStringLiteral(" by %1") : QStringLiteral("by %1")).arg(author));
  if (book) cover->setFrame(CGRectMake(0, 0, coverBox(), coverBox()));
  m_material = snapshot && !snapshot->heightUsage() ? material : nullptr;
}

void EDBaseBookNoteCell::layoutBookViews() {
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat box = coverBox();
  const bool header = data() && data()->type() == 1;
  const auto &cover = bookCoverImageView();
  CGSize size = cover->image() ? cover->image()->size() : CGSizeMake(box, box);
  if (size.height > 0) size = CGSizeMake(size.width * box / size.height, box);
  if (size.width > box) size = CGSizeMake(box, size.height * box / size.width);
  CGFloat x, y;
  if (pad) {
    x = (header ? 50 : 60) - size.width / 2;
    y = 15;
  } else {
    x = 10 + (box - size.width) / 2;
    y = 10;
  }
  if (header && isHeaderView()) y += 5;
  cover->setFrame(CGRectIntegral(CGRectMake(x, y, size.width, size.height)));
  const CGRect c = cover->frame();
  const CGFloat text = textWidth();
  const auto &title = titleLabel();
  const auto &author = authorLabel();
  const CGFloat titleHeight = EDBookNote_fittedHeight(title);
  const CGFloat authorHeight = EDBookNote_fittedHeight(author);
  if (pad) {
    const CGFloat tx = std::round(CGRectGetMaxX(c) + 20);
    const CGFloat room = text - tx - 28 - EDBookNote_fittedWidth(author);
    const CGFloat fitted = EDBookNote_fittedWidth(title);
    title->setFrame(CGRectMake(tx, c.origin.y - 3, fitted <= room ? fitted : std::min(fitted, CGFloat(540)), titleHeight));
    author->setFrame(CGRectMake(tx, CGRectGetMaxY(title->frame()) + 5, std::max(text - tx - 20, CGFloat(0)), authorHeight));
  } else {
    const CGFloat tx = CGRectGetMaxX(c) + 10;
    title->setFrame(CGRectMake(tx, c.origin.y - 4, std::max(std::min(EDBookNote_fittedWidth(title), text - tx - 28), CGFloat(0)),
                               titleHeight));
    author->setFrame(CGRectMake(tx, title->frame().origin.y + 21, std::max(text - tx, CGFloat(0)), authorHeight));
  }
  // An overlay call site: the accessibility overlay keeps the cover button from the reader.
  if (!m_coverButton) {
    NSOverlayDispatch<void()>(*this, NS_SELECTOR("_addButtons"), [&] {
      m_coverButton = std::make_shared<UIButton>();
      m_coverButton->setBackgroundColor(UIColor::clearColor());
      m_coverButton->setOpaque(false);
      m_coverButton->addTargetActionForControlEvents(std::static_pointer_cast<EDBaseBookNoteCell>(
                                                         std::static_pointer_cast<UIView>(shared_from_this())),
                                                     QStringLiteral("openInPaginet:"), &EDBaseBookNoteCell::openInPaginet,
                                                     UIControlEventTouchUpInside);
      addSubview(m_coverButton);
    });
  }
  m_coverButton->setFrame(c);
}

void EDBaseBookNoteCell::layoutTopSubviews() {
  layoutBookViews();
  EDNoteCell::layoutTopSubviews();
}

void EDBaseBookNoteCell::layoutPaginetLink() {
  const auto &link = paginetLink();
  link->setTitleForState(linkText(), UIControlStateNormal);
  link->sizeToFit();
  const CGRect date = dateLabel()->frame();
  const CGSize size = link->frame().size;
  link->setFrame(CGRectMake(contentView()->bounds().size.width - size.width,
                            CGRectGetMidY(date) - size.height / 2, size.width, size.height));
}

void EDBaseBookNoteCell::layoutSubviews() {
  EDNoteCell::layoutSubviews();
  // Headers place the link themselves.
  if (!isHeaderView() && !measuresHeightOnly()) layoutPaginetLink();
  if (m_coverButton) bringSubviewToFront(m_coverButton);
  if (isHeaderView() || (data() && data()->type() == 0)) setBackgroundColor(UIColor::whiteColor());
}

void EDBaseBookNoteCell::imageViewDidUpdate(const EDAsyncImageViewPtr &) {
  paginetLink()->setTitleForState(linkText(), UIControlStateNormal);
  paginetLink()->sizeToFit();
  setNeedsLayout();
}

void EDBaseBookNoteCell::prepareForReuse() {
  EDNoteCell::prepareForReuse();
  for (const UILabelPtr &label : {m_titleLabel, m_authorLabel})
    if (label) label->removeFromSuperview();
  m_titleLabel.reset();
  m_authorLabel.reset();
  if (m_bookCoverImageView) {
    m_bookCoverImageView->setImage(nullptr);
    m_bookCoverImageView->setMaterialID(nullptr);
  }
  m_material.reset();
}

// MARK: - Highlight

const std::shared_ptr<EDThemeNotebook> &EDHighlightNoteCell::theme() {
  static const std::shared_ptr<EDThemeNotebook> theme = [] {
    auto own = std::make_shared<EDThemeNotebook>();
    own->setContentBackgroundColor(UIColor::clearColor());
    own->setButtonTitleFont(UIFont::systemFontOfSize(15));
    own->setContentTextColor(UIColor::colorWithRed(122 / 255.0, 122 / 255.0, 122 / 255.0, 1));
    return own;
  }();
  return theme;
}

NSInteger EDHighlightNoteCell::lineLimit() const {
  if (topExpanded()) return 100;
  return QVDeviceIsPadIdiom() ? 3 : 2;
}

const AEHighlightedTextLabelPtr &EDHighlightNoteCell::highlightedTextLabel() {
  if (!m_highlightedTextLabel) {
    const auto scroll = std::dynamic_pointer_cast<UIScrollView>(superview());
    const bool moving = scroll && (scroll->isDragging() || scroll->isDecelerating());
    m_highlightedTextLabel = AEHighlightedTextLabel::make(CGRectZero, moving);
    m_highlightedTextLabel->setFont(UIFont::systemFontOfSize(15));
    m_highlightedTextLabel->setOpaque(true);
    m_highlightedTextLabel->setUseOldUnderlineMetrics(false);
    m_highlightedTextLabel->setTheme(theme());
    contentView()->addSubview(m_highlightedTextLabel);
  }
  m_highlightedTextLabel->setNumberOfLines(lineLimit());
  return m_highlightedTextLabel;
}

const std::shared_ptr<UIButton> &EDHighlightNoteCell::moreLessButton() {
  if (!m_moreLessButton) {
    m_moreLessButton = std::make_shared<UIButton>();
    m_moreLessButton->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
    m_moreLessButton->titleLabel()->setFont(UIFont::systemFontOfSize(13));
    m_moreLessButton->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
    m_moreLessButton->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    m_moreLessButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDHighlightNoteCell>(std::static_pointer_cast<UIView>(shared_from_this())),
        QStringLiteral("moreLessClicked:"), &EDHighlightNoteCell::moreLessClicked, UIControlEventTouchUpInside);
    contentView()->addSubview(m_moreLessButton);
  }
  return m_moreLessButton;
}

void EDHighlightNoteCell::moreLessClicked() {
  setTopExpanded(!topExpanded());
  if (const auto d = cellDelegate()) d->layoutDidChangeForCell(this);
}

void EDHighlightNoteCell::setData(const EDNoteCellDataPtr &snapshot) {
  EDBaseBookNoteCell::setData(snapshot);
  const auto book = std::dynamic_pointer_cast<EDMaterialBook>(snapshot ? snapshot->material() : nullptr);
  highlightedTextLabel()->setAnnotation(book && snapshot ? snapshot->note() : nullptr);
}

CGFloat EDHighlightNoteCell::baseOrigin() const {
  const CGFloat base = EDBaseBookNoteCell::baseOrigin();
  const CGFloat passage = m_highlightedTextLabel ? CGRectGetMaxY(m_highlightedTextLabel->frame()) : 0;
  return std::max(base, passage) + (m_highlightTruncated || topExpanded() ? 20 : 0);
}

void EDHighlightNoteCell::layoutTopSubviews() {
  layoutBookViews();
  const bool pad = QVDeviceIsPadIdiom();
  const bool header = isHeaderView();
  const auto &label = highlightedTextLabel();
  const CGRect title = titleLabel()->frame();
  const CGRect author = authorLabel()->frame();
  const CGRect cover = bookCoverImageView()->frame();
  const CGFloat contentWidth = contentView()->bounds().size.width;
  CGFloat x = pad ? title.origin.x : std::ceil(title.origin.x);
  CGFloat y = authorLabel()->text().isEmpty() ? CGRectGetMaxY(title) + 4 : CGRectGetMaxY(author) + 4;
  if (!pad) y = std::ceil(y);
  CGFloat width = pad ? std::ceil(contentWidth - x - 40) : textWidth() - x + 10;
  if (header && !pad) {
    x = cover.origin.x;
    y = std::max(CGRectGetMaxY(cover) + 5, CGRectGetMaxY(title));
    width = contentWidth - 30;
  }
  const auto note = label->annotation();
  const CGFloat height =
      note ? AEHighlightedTextLabel::sizeForAnnotation(note, label->font(), width, lineLimit()).height : 0;
  label->setFrame(CGRectMake(x, y, std::max(width, CGFloat(0)), height));
  // Only the note page's header can expand its passage.
  m_highlightTruncated = false;
  if (header && note && !topExpanded()) {
    const CGFloat all = AEHighlightedTextLabel::sizeForAnnotation(note, label->font(), width, 100).height;
    m_highlightTruncated = all > height;
  }
  // The note's own text under the passage (and, on the phone, under the cover), measured once
  // at its own width below.
  const auto &text = body();
  const CGRect passage = label->frame();
  CGRect frame = bodyPlace();
  if (pad) {
    frame.origin = CGPointMake(title.origin.x, CGRectGetMaxY(passage) + 4);
    frame.size.width = std::ceil(contentWidth - frame.origin.x - 40);
  } else {
    frame.origin.y = std::ceil(std::max(CGRectGetMaxY(cover), CGRectGetMaxY(passage)) + 4);
    frame.size.width = contentWidth - frame.origin.x;
  }
  const QString written = text->text();
  const CGFloat measured =
      written.isEmpty() ? 0
                        : ED::boundingHeightOfText(NSAttributedString(written, EDHighlightNote_bodyAttributes(text->font())),
                                                   {frame.size.width, 10000}, NSStringDrawingUsesLineFragmentOrigin);
  frame.size.height = std::min(std::ceil(measured), CGFloat(85));
  text->setFrame(frame);
}

void EDHighlightNoteCell::layoutBottomSubviews() {
  EDNoteCell::layoutBottomSubviews();
  const auto &date = dateLabel();
  const CGRect passage = highlightedTextLabel()->frame();
  const CGRect body = this->body()->frame();
  const bool emptyText = isEmptyString(this->body()->text());
  CGFloat y = CGRectGetMaxY(passage) + 2 + (emptyText ? 20 : 0);
  if (!emptyText && CGRectGetMaxY(body) + 2 > y) y = CGRectGetMaxY(body) + 2;
  CGRect frame = date->frame();
  frame.origin.y = y;
  date->setFrame(frame);
}

void EDHighlightNoteCell::layoutHeaderViews() {
  if (!isHeaderView()) return;
  dateLabel()->removeFromSuperview();
  setBackgroundColor(UIColor::whiteColor());
  layoutPaginetLink();
  const auto &link = paginetLink();
  if (!QVDeviceIsPadIdiom()) {
    CGRect frame = link->frame();
    frame.origin = CGPointMake(10, CGRectGetMaxY(highlightedTextLabel()->frame()));
    link->setFrame(frame);
  }
  if (!m_highlightTruncated && !topExpanded()) {
    if (m_moreLessButton) m_moreLessButton->removeFromSuperview();
    m_moreLessButton.reset();
  } else {
    const auto &button = moreLessButton();
    button->setTitleForState(NSLocalizedString(topExpanded() ? QStringLiteral("Less") : QStringLiteral("More")),
                             UIControlStateNormal);
    button->sizeToFit();
    const CGSize size = CGSizeMake(std::ceil(button->frame().size.width), std::ceil(button->frame().size.height) + 32);
    const CGFloat x = QVDeviceIsPadIdiom() ? contentView()->bounds().size.width - size.width - 95
                                           : bounds().size.width - size.width - 5;
    button->setFrame(CGRectMake(x, CGRectGetMidY(link->frame()) - size.height / 2, size.width, size.height));
  }
}

CGFloat EDHighlightNoteCell::height() const {
  if (!isHeaderView()) return EDBaseBookNoteCell::height();
  const CGFloat cover = m_highlightedTextLabel ? CGRectGetMaxY(const_cast<EDHighlightNoteCell *>(this)->bookCoverImageView()->frame()) + 12 : 0;
  const auto &link = const_cast<EDHighlightNoteCell *>(this)->paginetLink();
  return std::max(minHeight(), std::max(cover, CGRectGetMaxY(link->frame())));
}

void EDHighlightNoteCell::layoutSubviews() {
  EDBaseBookNoteCell::layoutSubviews();
  if (isHeaderView()) {
    layoutHeaderViews();
    computeContentSize();
  }
}

void EDHighlightNoteCell::prepareForReuse() {
  EDBaseBookNoteCell::prepareForReuse();
  if (m_highlightedTextLabel) m_highlightedTextLabel->removeFromSuperview();
  m_highlightedTextLabel.reset();
  if (m_moreLessButton) m_moreLessButton->removeFromSuperview();
  m_moreLessButton.reset();
}

// MARK: - Bookmark

const UIImageViewPtr &EDBookmarkNoteCell::ribbonImageView() {
  if (!m_ribbonImageView) {
    m_ribbonImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_bookmark")));
    contentView()->addSubview(m_ribbonImageView);
  }
  return m_ribbonImageView;
}

void EDBookmarkNoteCell::layoutTopSubviews() {
  layoutBookViews();
  const auto &ribbon = ribbonImageView();
  const CGRect title = titleLabel()->frame();
  const CGSize size = ribbon->image() ? ribbon->image()->size() : CGSizeMake(0, 0);
  ribbon->setFrame(CGRectMake(std::ceil(title.origin.x), std::ceil(CGRectGetMaxY(title) + 2), size.width, size.height));
  CGRect author = authorLabel()->frame();
  author.origin.x = CGRectGetMaxX(ribbon->frame()) + 3;
  authorLabel()->setFrame(author);
  EDNoteCell::layoutTopSubviews();
  if (QVDeviceIsPadIdiom()) {
    const CGFloat y = std::max(CGRectGetMaxY(ribbon->frame()), CGRectGetMaxY(author));
    CGRect b = body()->frame();
    b.origin = CGPointMake(ribbon->frame().origin.x, y);
    b.size.height = std::max(CGFloat(25), std::ceil(b.size.height));
    body()->setFrame(b);
  }
}

void EDBookmarkNoteCell::layoutBottomSubviews() {
  EDNoteCell::layoutBottomSubviews();
  const auto &date = dateLabel();
  CGRect frame = date->frame();
  const CGRect cover = bookCoverImageView()->frame();
  if (QVDeviceIsPadIdiom()) {
    frame.origin.x = ribbonImageView()->frame().origin.x;
    frame.origin.y = std::max(CGRectGetMaxY(cover) - frame.size.height + 4, CGRectGetMaxY(body()->frame()));
  } else {
    frame.origin.x = 10;
    if (isEmptyString(body()->text())) frame.origin.y = CGRectGetMaxY(cover) + 12;
  }
  date->setFrame(frame);
}

void EDBookmarkNoteCell::computeContentSize() {
  const bool pad = QVDeviceIsPadIdiom();
  if (isHeaderView()) {
    setContentSizeHeight(pad ? 111 : 99);
    return;
  }
  const CGFloat bottom = std::max(CGRectGetMaxY(bookCoverImageView()->frame()), CGRectGetMaxY(dateLabel()->frame()));
  const CGFloat extra = !pad && isEmptyString(body()->text()) ? 10 : 0;
  setContentSizeHeight(std::ceil(bottom + extra + 12));
}

void EDBookmarkNoteCell::layoutHeaderViews() {
  if (!isHeaderView()) return;
  dateLabel()->removeFromSuperview();
  setBackgroundColor(UIColor::whiteColor());
  layoutPaginetLink();
  CGRect link = paginetLink()->frame();
  if (QVDeviceIsPadIdiom())
    link.origin = CGPointMake(ribbonImageView()->frame().origin.x, CGRectGetMaxY(ribbonImageView()->frame()) + 5);
  else
    link.origin = body()->frame().origin;
  paginetLink()->setFrame(link);
}

void EDBookmarkNoteCell::prepareForReuse() {
  EDBaseBookNoteCell::prepareForReuse();
  if (m_ribbonImageView) m_ribbonImageView->removeFromSuperview();
  m_ribbonImageView.reset();
}

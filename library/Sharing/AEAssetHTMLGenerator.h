#pragma once
// Mail and print HTML of a shared book, an excerpt of it or a list of its annotations, from the
// bundle's slot templates ("<name>.html.tmpl", slots "<!-- %%NAME%% -->") and the "AEAssetShare"
// stylesheet. Every text put in (titles, names, chapters, dates, excerpts, notes, our own labels)
// is HTML-escaped before its line breaks become "<br>"; a template's slots are filled in one pass,
// so a value holding a slot's text is never filled again. The book block (from the store's lookups)
// and the citation (from the data source) arrive as HTML.

#include "Sharing/AEUserPublishing.h"

#include "AssetsEngine/AEAnnotationProtocol.h"
#include "UIKit/UIImage.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AEAssetHTMLGenerator;

namespace QV {
// Each slot of the template that `values` names replaced by its value (null or empty removes it),
// in one pass; other slots stay as they are.
QString AEFillTemplateSlots(const QString &document, const QList<QPair<QString, QString>> &values);
} // namespace QV

class AEAssetHTMLGeneratorDataSource {
public:
  virtual ~AEAssetHTMLGeneratorDataSource() = default;
  virtual UIImagePtr assetCoverForHTMLGenerator(AEAssetHTMLGenerator &generator) = 0;
  virtual NSURL storeURLForHTMLGenerator(AEAssetHTMLGenerator &generator) = 0;
  // Optional: the citation as HTML (its texts escaped) with the store link or none (null);
  // nullopt when the source has no citation.
  virtual std::optional<QString> HTMLGeneratorCitationForStoreURL(AEAssetHTMLGenerator &generator,
                                                                  const QString &storeURL) {
    (void)generator, (void)storeURL;
    return std::nullopt;
  }
};

// Supplied by the host of the library; nothing here implements it.
class AEAnnotationPaginationDataSource {
public:
  virtual ~AEAnnotationPaginationDataSource() = default;
  virtual NSRange pageRangeForAnnotation(const AEAnnotationProtocol &annotation) = 0;
  virtual QString chapterTitleForAnnotation(const AEAnnotationProtocol &annotation) = 0;
};

class AEAssetHTMLGenerator : public AEUserPublishingDataSource {
public:
  virtual ~AEAssetHTMLGenerator() = default;

  // Null or a value of 0: not a store item.
  QString storeId, epubId;
  QString title, author, sortAuthor, publisherLocation, publisherName, publisherYear, genre;
  // "rtl" or "auto".
  QString readingDirection;
  bool contentProtected = false;
  bool forPrint = false;
  // Not held.
  AEAssetHTMLGeneratorDataSource *dataSource = nullptr;

  // The filled "AEAssetShare"; null when the template cannot be loaded.
  virtual QString documentString();
  static QString templateStringForName(const QString &name);

  QString styleSection() const;
  static QString insertionHeaderSection();
  QString bookInfoSection();
  static QString disclaimerSection();
  static QString appsSection();
  // The data source's store link as text; null without one.
  QString storeURL();
  QString bookURL() const;

  QString userPublishingAssetAuthor(AEUserPublishing &, const QString &) override { return author; }
  QString userPublishingAssetTitle(AEUserPublishing &, const QString &) override { return title; }
  QString userPublishingAssetCategory(AEUserPublishing &, const QString &) override { return genre; }
  NSURL userPublishingStoreURL(AEUserPublishing &, const QString &storeID) override;
};

class AESingleAnnotationHTMLGenerator : public AEAssetHTMLGenerator {
public:
  // The excerpt comes from the last one.
  std::vector<std::shared_ptr<AEAnnotationProtocol>> annotations;
  bool citationsAllowed = false;
  // Not held.
  AEAnnotationPaginationDataSource *paginationDataSource = nullptr;
  NSUInteger wordLimit = 200;

  QString documentString() override;
  std::shared_ptr<AEAnnotationProtocol> annotation() const;
  // The excerpt as HTML; the truncation text alone while quoting is not allowed.
  QString excerpt();
  NSUInteger characterCountLimitforAnnotation(const AEAnnotationProtocol &annotation) const;
  // The data source's citation with the store link or not, its line breaks as "<br>"; null without.
  QString citationIncludingStoreURL(bool includeStoreURL);
  // As HTML, a link to its place in the store when there is a store link.
  QString chapterTitle();

  // Only the store's own book block, never one made here.
  bool userPublishingIsLocalGenerationEnabled(AEUserPublishing &, const QString &) override { return false; }
};

class AEAnnotationGroupHTMLGenerator : public AESingleAnnotationHTMLGenerator {
public:
  // Head, annotations and tail on lines of their own; null when the head or tail cannot be loaded.
  QString documentString() override;
  QString headBody();
  // Null without annotations.
  QString annotationsBody();
  QString tailBody();
  QString bookTitleSection();
  // Plain text: the chapter and the page, joined with ", ".
  QString chapterTitleForAnnotation(const AEAnnotationProtocol &annotation) const;
  // The text is HTML already.
  static QString htmlHighlightForString(const QString &html, NSInteger style, bool isUnderline);
  QString htmlAnnotatedStringForAnnotation(const AEAnnotationProtocol &annotation);
  static QString CSSClassForStyle(NSInteger style);
};

#include "Sharing/AEAssetActivityItemProvider.h"

#include "Sharing/AEAnnotationHTMLGenerator.h"

#include "Text/NSString+QVAdditions.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSString.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIMarkupTextPrintFormatter.h"

namespace {

QString AEAssetItem_text(const char *key, const char *defaultValue = nullptr) {
  return NSLocalizedStringWithDefaultValue(QString::fromLatin1(key), {}, *NSBundle::mainBundle(),
                                           defaultValue ? QString::fromUtf8(defaultValue) : QString(), {});
}

QString AEAssetItem_format(const QString &format, const QStringList &values) {
  return QV::AEFillFormatTemplate(format, values);
}

QStringList AEAssetItem_words(const QString &text) {
  QStringList words;
  NSString::enumerateSubstringsInRange(text, NSMakeRange(0, NSUInteger(text.size())), NSStringEnumerationByWords,
                                       [&](const QString &word, NSRange, NSRange, bool *) {
                                         if (!word.isEmpty()) words << word;
                                       });
  return words;
}

// Trimmed, ended with one ".", then a space.
QString AEAssetItem_sentence(const QString &part) {
  QString sentence = part.trimmed();
  if (!sentence.endsWith(u'.')) sentence += u'.';
  return sentence + u' ';
}

QString AEAssetItem_trimSpacesAndTabs(const QString &text) {
  qsizetype begin = 0, end = text.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(text.at(begin))) ++begin;
  while (end > begin && blank(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}

// The text cut at the end of its 200th word; unchanged below that.
QString AEAssetItem_cutAtWords(const QString &text, NSUInteger words, const QString &truncation) {
  NSUInteger cut = 0;
  if (QV::tokenCountWithEnumerationOptions(text, NSStringEnumerationByWords, words, &cut) < words) return text;
  return QV::stringByTruncatingToLength(text, cut, NSStringEnumerationByWords, truncation);
}

QString AEAssetItem_escape(const QString &text, bool html) { return html ? text.toHtmlEscaped() : text; }

} // namespace

// MARK: - Book

AEAssetActivityItemProviderSource::AEAssetActivityItemProviderSource(PropertySource propertySource)
    : m_propertySource(std::move(propertySource)) {}

QString AEAssetActivityItemProviderSource::stringProperty(const QString &key) const { return property(key).toString(); }

QString AEAssetActivityItemProviderSource::storeId() {
  if (m_storeId.isNull()) m_storeId = stringProperty(kAEAssetActivityItemProviderPropertyStoreId);
  return m_storeId;
}

QString AEAssetActivityItemProviderSource::epubID() {
  if (m_epubID.isNull()) m_epubID = stringProperty(kAEAssetActivityItemProviderPropertyEpubId);
  return m_epubID;
}

UIImagePtr AEAssetActivityItemProviderSource::assetCover() {
  if (!m_assetCover) m_assetCover = property(kAEAssetActivityItemProviderPropertyAssetCover).value<UIImagePtr>();
  return m_assetCover;
}

QString AEAssetActivityItemProviderSource::title() const { return stringProperty(kAEAssetActivityItemProviderPropertyTitle); }
QString AEAssetActivityItemProviderSource::author() const {
  return stringProperty(kAEAssetActivityItemProviderPropertyAuthor);
}
QString AEAssetActivityItemProviderSource::publisherLocation() const {
  return stringProperty(kAEAssetActivityItemProviderPropertyPublisherLocation);
}
QString AEAssetActivityItemProviderSource::publisherName() const {
  return stringProperty(kAEAssetActivityItemProviderPropertyPublisherName);
}
QString AEAssetActivityItemProviderSource::publisherYear() const {
  return stringProperty(kAEAssetActivityItemProviderPropertyPublisherYear);
}
QString AEAssetActivityItemProviderSource::genre() const { return stringProperty(kAEAssetActivityItemProviderPropertyGenre); }
bool AEAssetActivityItemProviderSource::contentProtected() const {
  return property(kAEAssetActivityItemProviderPropertyIsContentProtected).toBool();
}

QString AEAssetActivityItemProviderSource::readingDirection() const {
  const QString language = stringProperty(kAEAssetActivityItemProviderPropertyLanguage);
  return NSLocale::characterDirectionForLanguage(language) == NSLocaleLanguageDirectionRightToLeft
             ? QStringLiteral("rtl")
             : QStringLiteral("auto");
}

bool AEAssetActivityItemProviderSource::isStoreAsset() { return AEUserPublishing::isStoreItem(storeId()); }

NSURL AEAssetActivityItemProviderSource::storeUrl() {
  if (!m_storeUrl) m_storeUrl = AEUserPublishing::sharedInstance().storeURLForStoreID(storeId(), this);
  return *m_storeUrl;
}

NSURL AEAssetActivityItemProviderSource::storeShortUrl() {
  if (!m_storeShortUrl) m_storeShortUrl = AEUserPublishing::sharedInstance().storeShortURLForStoreID(storeId(), this);
  return *m_storeShortUrl;
}

NSURL AEAssetActivityItemProviderSource::userPublishingStoreURL(AEUserPublishing &, const QString &) {
  return property(kAEAssetActivityItemProviderPropertyStoreUrl).value<NSURL>();
}

NSURL AEAssetActivityItemProviderSource::userPublishingStoreShortURL(AEUserPublishing &, const QString &) {
  return property(kAEAssetActivityItemProviderPropertyStoreShortUrl).value<NSURL>();
}

QString AEAssetActivityItemProviderSource::citationWithPropertySource(const PropertySource &source,
                                                                      const QString &activityType,
                                                                      const QString &storeURL, NSRange pageRange,
                                                                      bool html) {
  auto value = [&](const QString &key) { return source ? source(activityType, key).toString() : QString(); };
  QString citation;
  if (const QString author = value(kAEAssetActivityItemProviderPropertyAuthor); !author.isEmpty()) {
    const QStringList words = AEAssetItem_words(author);
    const QString cited = words.size() == 2
                              ? AEAssetItem_format(AEAssetItem_text("Email_LastName_Comma_FirstName_Format"),
                                                   {words.at(1), words.at(0)})
                              : author;
    citation += AEAssetItem_escape(AEAssetItem_sentence(cited), html);
  }
  if (QString title = value(kAEAssetActivityItemProviderPropertyTitle); !title.isEmpty()) {
    title = AEAssetItem_trimSpacesAndTabs(title);
    if (!title.endsWith(u'.')) title += u'.';
    title = AEAssetItem_escape(title, html);
    if (!storeURL.isEmpty())
      title = AEAssetItem_format(QStringLiteral("<a href=\"%@\">%@</a>"), {AEAssetItem_escape(storeURL, html), title});
    citation += QV::stringByEnclosingInQuotes(title) + u' ';
  }
  if (const QString version = value(kAEAssetActivityItemProviderPropertyVersion); !version.isEmpty())
    citation += AEAssetItem_escape(AEAssetItem_format(AEAssetItem_text("Citation_Version_Format"), {version}), html);
  QString publisher = value(kAEAssetActivityItemProviderPropertyPublisherLocation);
  if (const QString name = value(kAEAssetActivityItemProviderPropertyPublisherName); !name.isEmpty())
    publisher = publisher.isEmpty() ? name : publisher + QStringLiteral(", ") + name;
  if (!publisher.isEmpty()) {
    if (const QString year = value(kAEAssetActivityItemProviderPropertyPublisherYear); !year.isEmpty())
      publisher += QStringLiteral(", ") + year;
    citation += AEAssetItem_escape(AEAssetItem_sentence(publisher), html);
  }
  if (pageRange.location != NSNotFound) {
    QString pages = QString::number(pageRange.location);
    if (pageRange.length != 0) {
      const QString start = pages;
      QString end = QString::number(pageRange.location + pageRange.length);
      qsizetype common = 0;
      while (common < start.size() && common < end.size() &&
             start.at(common).toCaseFolded() == end.at(common).toCaseFolded())
        ++common;
      pages = start + u'-' + end.mid(common);
    }
    citation += AEAssetItem_sentence(pages);
  }
  citation += AEAssetItem_escape(AEAssetItem_sentence(AEAssetItem_text("Citation_Source_Paginet", "Paginet")), html);
  return citation;
}

QString AEAssetActivityItemProviderSource::citation() const {
  return citationWithPropertySource(m_propertySource, propertyActivityType(), {}, NSNotFoundRange());
}

std::optional<QString> AEAssetActivityItemProviderSource::HTMLGeneratorCitationForStoreURL(AEAssetHTMLGenerator &,
                                                                                            const QString &storeURL) {
  return citationWithPropertySource(m_propertySource, propertyActivityType(), storeURL, NSNotFoundRange(), true) +
         u'\n' + AEAssetItem_text("Email_Material_Copyright").toHtmlEscaped();
}

QString AEAssetActivityItemProviderSource::checkOutBookWithShortCitationWithCharacterLimit(NSUInteger limit) {
  const QString leadIn = isStoreAsset()
                             ? AEAssetItem_text("Email_Check_Out_Book_Store", "Check out this book on the PaginetStore:")
                             : AEAssetItem_text("Email_Check_Out_Book_No_Store", "Check out this book:");
  const QString bookTitle = title();
  const QString byline =
      AEAssetItem_format(AEAssetItem_text("Share_Book_By_Author", "\u201C%@\u201D by %@"), {bookTitle, author()});
  auto fits = [limit](const QString &text) { return NSUInteger(text.size()) <= limit; };
  if (QString text = leadIn + u' ' + byline; fits(text)) return text;
  if (QString text = leadIn + u' ' + bookTitle; fits(text)) return text;
  if (fits(bookTitle)) return bookTitle;
  return QV::stringByTruncatingToLength(bookTitle, limit, NSStringEnumerationByWords, AEAssetItem_text("Email_Ellipsis", "\u2026"));
}

void AEAssetActivityItemProviderSource::populateHTMLGenerator(AEAssetHTMLGenerator &generator) {
  generator.dataSource = this;
  generator.storeId = isStoreAsset() ? storeId() : QString();
  generator.epubId = epubID();
  generator.title = title();
  generator.author = author();
  generator.publisherLocation = publisherLocation();
  generator.publisherName = publisherName();
  generator.publisherYear = publisherYear();
  generator.contentProtected = contentProtected();
  generator.genre = genre();
  generator.readingDirection = readingDirection();
}

std::shared_ptr<QVBlockActivityItemProvider>
AEAssetActivityItemProviderSource::blockProvider(const QString &UTI, const QStringList &types,
                                                 std::function<QVariant()> item) {
  // The block holds the provider: the sheet may drop the expanding entry before it asks.
  auto provider = std::make_shared<QVBlockActivityItemProvider>(
      UTI, [self = shared_from_this(), item = std::move(item)](const QString &) { return item(); });
  provider->setSupportedActivityTypes(types);
  return provider;
}

QStringList AEAssetTextActivityItemProvider::supportedActivityTypes() const {
  return {UIActivityTypeMessage, UIActivityTypeCopyToPasteboard};
}

QVariant AEAssetTextActivityItemProvider::placeholderItemForSheet(const UIViewControllerPtr &) {
  return QStringLiteral("AEAssetTextActivityItemProvider");
}

QVariant AEAssetTextActivityItemProvider::itemForSheetActivityType(const UIViewControllerPtr &,
                                                                   const QString &activityType) {
  if (!supportedActivityTypes().contains(activityType)) return {};
  QString text = checkOutBookWithShortCitationWithCharacterLimit(kAENoCharacterLimit);
  if (isStoreAsset()) {
    if (const NSURL url = storeUrl(); !url.isNil()) text += u' ' + url.absoluteString();
  }
  return text;
}

QStringList AEAssetFacebookActivityItemProvider::supportedActivityTypes() const { return {UIActivityTypePostToFacebook}; }

QStringList AEAssetTwitterWeiboActivityItemProvider::supportedActivityTypes() const {
  return {UIActivityTypePostToTwitter, UIActivityTypePostToWeibo};
}

std::vector<QVActivityObjectPtr> AEAssetFacebookActivityItemProvider::expandedItemProviders() {
  std::vector<QVActivityObjectPtr> providers;
  providers.push_back(blockProvider(QStringLiteral("public.plain-text"), supportedActivityTypes(), [this] {
    return QVariant(checkOutBookWithShortCitationWithCharacterLimit(characterLimit()));
  }));
  if (isStoreAsset())
    providers.push_back(blockProvider(QStringLiteral("public.url"), supportedActivityTypes(), [this] {
      const NSURL url = storeUrl();
      return url.isNil() ? QVariant() : QVariant::fromValue(url);
    }));
  return providers;
}

QVariant AEAssetHTMLActivityItemProvider::itemForSheetActivityType(const UIViewControllerPtr &,
                                                                   const QString &activityType) {
  if (!supportedActivityTypes().contains(activityType)) return {};
  AEAssetHTMLGenerator generator;
  populateHTMLGenerator(generator);
  const QString document = generator.documentString();
  return document.isNull() ? QVariant() : QVariant(document);
}

// MARK: - Annotations

QString AEAnnotationActivityItemProviderSource::text() const {
  const QString selected = m_annotations.empty() || !m_annotations.back() ? QString()
                                                                          : m_annotations.back()->annotationSelectedText();
  return AEAssetItem_cutAtWords(selected, citationWordCountLimit(), AEAssetItem_text("Share_Truncation_Ellipsis"));
}

QString AEAnnotationActivityItemProviderSource::chapterTitleForAnnotation(const AEAnnotationProtocol &annotation) const {
  const QString chapter = annotation.chapterTitle();
  if (!chapter.isNull() || !paginationDataSource) return chapter;
  return paginationDataSource->chapterTitleForAnnotation(annotation);
}

NSRange AEAnnotationActivityItemProviderSource::annotationsPageRange() const {
  std::optional<NSRange> range;
  for (const auto &annotation : m_annotations) {
    const NSRange pages = paginationDataSource ? paginationDataSource->pageRangeForAnnotation(*annotation) : NSMakeRange(0, 0);
    if (pages.location == NSNotFound) continue;
    range = range ? NSUnionRange(*range, pages) : pages;
  }
  return range ? *range : NSMakeRange(NSNotFound, 0);
}

QString AEAnnotationActivityItemProviderSource::copyrightCitation() const {
  return citation() + u'\n' + AEAssetItem_text("Email_Material_Copyright");
}

QStringList AEAnnotationSocialActivityItemProvider::supportedActivityTypes() const {
  return {UIActivityTypePostToFacebook, UIActivityTypePostToTwitter, UIActivityTypePostToWeibo};
}

QString AEAnnotationSocialActivityItemProvider::socialText() {
  return QV::stringByEnclosingInQuotes(QV::stringByTruncatingToLength(text(), characterLimit(), NSStringEnumerationByWords,
                                                              AEAssetItem_text("Email_Ellipsis", "\u2026")));
}

std::vector<QVActivityObjectPtr> AEAnnotationFacebookActivityItemProvider::expandedItemProviders() {
  const QStringList types = supportedActivityTypes();
  std::vector<QVActivityObjectPtr> providers;
  providers.push_back(blockProvider(QStringLiteral("public.plain-text"), types,
                                    [this] { return QVariant(socialText() + u'\n'); }));
  providers.push_back(blockProvider(QStringLiteral("public.plain-text"), types, [this] {
    return QVariant(AEAssetItem_format(QStringLiteral("%@\n%@\n%@"),
                                       {AEAssetItem_text("Email_Excerpt_from") + u':', citation(),
                                        AEAssetItem_text("Email_Material_Copyright")}));
  }));
  if (isStoreAsset())
    providers.push_back(blockProvider(QStringLiteral("public.url"), types, [this] {
      const NSURL url = storeUrl();
      return url.isNil() ? QVariant() : QVariant::fromValue(url);
    }));
  return providers;
}

QString AEAnnotationTwitterWeiboActivityItemProvider::attributionWith(const QString &text) {
  const NSURL shortURL = storeShortUrl();
  return AEAssetItem_format(AEAssetItem_text("Twitter_Attribution", "%@ from %@"),
                            {text, shortURL.isNil() ? QString(QLatin1String("")) : shortURL.absoluteString()});
}

NSUInteger AEAnnotationTwitterWeiboActivityItemProvider::characterLimit() {
  if (!isStoreAsset()) return 138;
  const NSUInteger attribution = NSUInteger(attributionWith(QString(QLatin1String(""))).size());
  const NSUInteger room = storeShortUrl().isNil() ? 113 : 138;
  return attribution < room ? room - attribution : 0;
}

QString AEAnnotationTwitterWeiboActivityItemProvider::socialText() {
  const QString quoted = AEAnnotationSocialActivityItemProvider::socialText();
  return isStoreAsset() ? attributionWith(quoted) : quoted;
}

std::vector<QVActivityObjectPtr> AEAnnotationTwitterWeiboActivityItemProvider::expandedItemProviders() {
  const QStringList types = supportedActivityTypes();
  std::vector<QVActivityObjectPtr> providers;
  providers.push_back(blockProvider(QStringLiteral("public.plain-text"), types, [this] { return QVariant(socialText()); }));
  if (isStoreAsset())
    providers.push_back(blockProvider(QStringLiteral("public.url"), types, [this] {
      // The short link is in the text already.
      if (!storeShortUrl().isNil()) return QVariant();
      const NSURL url = storeUrl();
      return url.isNil() ? QVariant() : QVariant::fromValue(url);
    }));
  return providers;
}

QVariant AEAnnotationHTMLActivityItemProvider::placeholderItemForSheet(const UIViewControllerPtr &) {
  return QStringLiteral("AEAnnotationHTMLActivityItemProvider");
}

void AEAnnotationHTMLActivityItemProvider::populateHTMLGenerator(AEAssetHTMLGenerator &generator) {
  AEAnnotationActivityItemProviderSource::populateHTMLGenerator(generator);
  generator.contentProtected = contentProtected();
  if (auto *single = dynamic_cast<AESingleAnnotationHTMLGenerator *>(&generator)) {
    single->citationsAllowed = areCitationAllowed();
    single->paginationDataSource = paginationDataSource;
    single->annotations = annotations();
  }
  generator.dataSource = this;
}

QString AEAnnotationHTMLActivityItemProvider::documentHTML() {
  AESingleAnnotationHTMLGenerator generator;
  populateHTMLGenerator(generator);
  return generator.documentString();
}

QVariant AEAnnotationHTMLActivityItemProvider::itemForSheetActivityType(const UIViewControllerPtr &,
                                                                        const QString &activityType) {
  if (!supportedActivityTypes().contains(activityType)) return {};
  const QString document = documentHTML();
  return document.isNull() ? QVariant() : QVariant(document);
}

QString AEAnnotationGroupHTMLActivityItemProvider::documentHTML() {
  AEAnnotationGroupHTMLGenerator generator;
  populateHTMLGenerator(generator);
  return generator.documentString();
}

void AEAnnotationGroupPrintActivityItemProvider::populateHTMLGenerator(AEAssetHTMLGenerator &generator) {
  AEAnnotationGroupHTMLActivityItemProvider::populateHTMLGenerator(generator);
  if (auto *single = dynamic_cast<AESingleAnnotationHTMLGenerator *>(&generator)) single->citationsAllowed = false;
  generator.forPrint = true;
}

QVariant AEAnnotationTextActivityItemProvider::placeholderItemForSheet(const UIViewControllerPtr &) {
  return QStringLiteral("AEAnnotationTextActivityItemProvider");
}

QVariant AEAnnotationTextActivityItemProvider::itemForSheetActivityType(const UIViewControllerPtr &,
                                                                        const QString &activityType) {
  if (!supportedActivityTypes().contains(activityType)) return {};
  const QString excerpt = text();
  if (QV::tokenCountWithEnumerationOptions(excerpt, NSStringEnumerationByWords, 4, nullptr) < 4) return excerpt;
  QString shared = AEAssetItem_format(
      QStringLiteral("%@\n\n%@: %@\n%@"),
      {QV::stringByEnclosingInQuotes(excerpt), AEAssetItem_text("Email_Excerpt_from", "Excerpt From"), citation(),
       AEAssetItem_text("Email_Material_Copyright", "This material may be protected by copyright.")});
  if (isStoreAsset()) {
    if (const NSURL url = storeUrl(); !url.isNil())
      shared += AEAssetItem_format(QStringLiteral("\n\n%@%@"),
                                   {AEAssetItem_text("Share_Check_Out_Store_Book",
                                                     "Check out this book on the PaginetStore: "),
                                    url.absoluteString()});
  }
  return shared;
}

// MARK: - The entry

AEAssetActivityItemProvider::AEAssetActivityItemProvider(std::shared_ptr<AEAnnotationProtocol> annotation,
                                                         PropertySource source)
    : shareType(OneAnnotation), annotations{std::move(annotation)}, propertySource(std::move(source)) {}

AEAssetActivityItemProvider::AEAssetActivityItemProvider(Annotations list, PropertySource source)
    : shareType(AnnotationGroup), annotations(std::move(list)), propertySource(std::move(source)) {}

AEAssetActivityItemProvider::AEAssetActivityItemProvider(PropertySource source)
    : shareType(AssetOnly), propertySource(std::move(source)) {}

template <typename Provider> std::shared_ptr<Provider> AEAssetActivityItemProvider::annotationProvider() const {
  auto provider =
      AEAnnotationActivityItemProviderSource::activityItemProviderSourceWithAnnotations<Provider>(annotations, propertySource);
  provider->citationsAllowed = citationsAllowed;
  provider->paginationDataSource = paginationDataSource;
  return provider;
}

std::vector<QVActivityObjectPtr> AEAssetActivityItemProvider::expandedItemProviders() {
  using Source = AEAssetActivityItemProviderSource;
  switch (shareType) {
  case AssetOnly:
    return {Source::activityItemProviderWithPropertySource<AEAssetFacebookActivityItemProvider>(propertySource),
            Source::activityItemProviderWithPropertySource<AEAssetTwitterWeiboActivityItemProvider>(propertySource),
            Source::activityItemProviderWithPropertySource<AEAssetHTMLActivityItemProvider>(propertySource),
            Source::activityItemProviderWithPropertySource<AEAssetTextActivityItemProvider>(propertySource)};
  case AnnotationGroup: {
    std::vector<QVActivityObjectPtr> providers{annotationProvider<AEAnnotationGroupHTMLActivityItemProvider>()};
    const bool anyNote = std::any_of(annotations.begin(), annotations.end(),
                                     [](const auto &a) { return a && !a->annotationNote().isEmpty(); });
    if (anyNote) providers.push_back(annotationProvider<AEAnnotationGroupPrintActivityItemProvider>());
    return providers;
  }
  case OneAnnotation:
    if (!citationsAllowed) return {};
    return {annotationProvider<AEAnnotationFacebookActivityItemProvider>(),
            annotationProvider<AEAnnotationTwitterWeiboActivityItemProvider>(),
            annotationProvider<AEAnnotationHTMLActivityItemProvider>(),
            annotationProvider<AEAnnotationTextActivityItemProvider>()};
  default:
    return {};
  }
}

QString AEAssetActivityItemProvider::pasteboardString() {
  if (shareType == AssetOnly) {
    auto provider =
        AEAssetActivityItemProviderSource::activityItemProviderWithPropertySource<AEAssetTextActivityItemProvider>(
            propertySource);
    return provider->itemForSheetActivityType(nullptr, UIActivityTypeCopyToPasteboard).toString();
  }
  if (shareType == OneAnnotation && citationsAllowed)
    return annotationProvider<AEAnnotationTextActivityItemProvider>()
        ->itemForSheetActivityType(nullptr, UIActivityTypeCopyToPasteboard)
        .toString();
  return {};
}

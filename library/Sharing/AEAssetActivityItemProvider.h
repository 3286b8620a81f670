#pragma once
// Share items of a book and of its annotations for either share sheet. Everything known of the
// book comes from the caller's property source, asked with an activity type and a key; the store
// links come from the store's lookups (once each per provider, even when they find nothing), else
// from the property source. A social post is cut to its service's length; mail and print are HTML
// (AEAssetHTMLGenerator.h), a message or the pasteboard plain text with its citation.

#include "Sharing/AEAnnotationHTMLGenerator.h"
#include "Sharing/AEAssetHTMLGenerator.h"
#include "Sharing/QVActivityController.h"

#include "UIKit/UIActivity.h"
#include "UIKit/UIMarkupTextPrintFormatter.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

inline const QString kAEAssetActivityItemProviderPropertyStoreId =
    QStringLiteral("kAEAssetActivityItemProviderPropertyStoreId");
inline const QString kAEAssetActivityItemProviderPropertyStoreUrl =
    QStringLiteral("kAEAssetActivityItemProviderPropertyStoreUrl");
inline const QString kAEAssetActivityItemProviderPropertyStoreShortUrl =
    QStringLiteral("kAEAssetActivityItemProviderPropertyStoreShortUrl");
inline const QString kAEAssetActivityItemProviderPropertyEpubId =
    QStringLiteral("kAEAssetActivityItemProviderPropertyEpubId");
inline const QString kAEAssetActivityItemProviderPropertyAssetCover =
    QStringLiteral("kAEAssetActivityItemProviderPropertyAssetCover");
inline const QString kAEAssetActivityItemProviderPropertyTitle =
    QStringLiteral("kAEAssetActivityItemProviderPropertyTitle");
inline const QString kAEAssetActivityItemProviderPropertyAuthor =
    QStringLiteral("kAEAssetActivityItemProviderPropertyAuthor");
inline const QString kAEAssetActivityItemProviderPropertyVersion =
    QStringLiteral("kAEAssetActivityItemProviderPropertyVersion");
inline const QString kAEAssetActivityItemProviderPropertyPublisherLocation =
    QStringLiteral("kAEAssetActivityItemProviderPropertyPublisherLocation");
inline const QString kAEAssetActivityItemProviderPropertyPublisherName =
    QStringLiteral("kAEAssetActivityItemProviderPropertyPublisherName");
inline const QString kAEAssetActivityItemProviderPropertyPublisherYear =
    QStringLiteral("kAEAssetActivityItemProviderPropertyPublisherYear");
inline const QString kAEAssetActivityItemProviderPropertyLanguage =
    QStringLiteral("kAEAssetActivityItemProviderPropertyLanguage");
inline const QString kAEAssetActivityItemProviderPropertyGenre =
    QStringLiteral("kAEAssetActivityItemProviderPropertyGenre");
inline const QString kAEAssetActivityItemProviderPropertyIsContentProtected =
    QStringLiteral("kAEAssetActivityItemProviderPropertyIsContentProtected");

inline constexpr NSUInteger kAENoCharacterLimit = std::numeric_limits<NSUInteger>::max();

// The base of every book and annotation provider.
class AEAssetActivityItemProviderSource : public virtual QVActivityObject,
                                          public AEUserPublishingDataSource,
                                          public AEAssetHTMLGeneratorDataSource,
                                          public std::enable_shared_from_this<AEAssetActivityItemProviderSource> {
public:
  using PropertySource = std::function<QVariant(const QString &activityType, const QString &key)>;

  explicit AEAssetActivityItemProviderSource(PropertySource propertySource);
  template <typename Provider> static std::shared_ptr<Provider> activityItemProviderWithPropertySource(PropertySource source) {
    return std::make_shared<Provider>(std::move(source));
  }

  const PropertySource &propertySource() const { return m_propertySource; }
  // The type the property source is asked with; nothing here sets it.
  virtual QString propertyActivityType() const { return m_activityType; }
  virtual void setPropertyActivityType(const QString &type) { m_activityType = type; }

  QString storeId();
  QString epubID();
  UIImagePtr assetCover();
  QString title() const;
  QString author() const;
  QString publisherLocation() const;
  QString publisherName() const;
  QString publisherYear() const;
  QString genre() const;
  bool contentProtected() const;
  // "rtl" for a right-to-left language, else "auto".
  QString readingDirection() const;
  bool isStoreAsset();
  NSURL storeUrl();
  NSURL storeShortUrl();

  // Plain text without a store link.
  QString citation() const;
  // With `html` the texts are escaped and a given store link wraps the title.
  static QString citationWithPropertySource(const PropertySource &source, const QString &activityType,
                                            const QString &storeURL, NSRange pageRange, bool html = false);
  QString checkOutBookWithShortCitationWithCharacterLimit(NSUInteger limit);
  virtual void populateHTMLGenerator(AEAssetHTMLGenerator &generator);

  UIImagePtr assetCoverForHTMLGenerator(AEAssetHTMLGenerator &) override { return assetCover(); }
  NSURL storeURLForHTMLGenerator(AEAssetHTMLGenerator &) override { return storeUrl(); }
  std::optional<QString> HTMLGeneratorCitationForStoreURL(AEAssetHTMLGenerator &, const QString &storeURL) override;
  NSURL userPublishingStoreURL(AEUserPublishing &, const QString &) override;
  NSURL userPublishingStoreShortURL(AEUserPublishing &, const QString &) override;

protected:
  QVariant property(const QString &key) const { return m_propertySource ? m_propertySource(propertyActivityType(), key) : QVariant(); }
  QString stringProperty(const QString &key) const;
  // A block provider of the kind, for the types this provider supports.
  std::shared_ptr<QVBlockActivityItemProvider> blockProvider(const QString &UTI, const QStringList &types,
                                                             std::function<QVariant()> item);

private:
  PropertySource m_propertySource;
  QString m_activityType;
  QString m_storeId, m_epubID;
  UIImagePtr m_assetCover;
  std::optional<NSURL> m_storeUrl, m_storeShortUrl;
};

// A provider that is also an item source: the activity type it is asked for is the sheet's.
template <typename Base> class AEItemSourceProvider : public Base, public QVActivityItemSource {
public:
  using Base::Base;
  QString propertyActivityType() const override { return QVActivityItemSource::activityType(); }
  void setPropertyActivityType(const QString &type) override { QVActivityItemSource::setActivityType(type); }
};
using AEAssetItemSourceProvider = AEItemSourceProvider<AEAssetActivityItemProviderSource>;

class AEAssetTextActivityItemProvider : public AEAssetItemSourceProvider {
public:
  using AEAssetItemSourceProvider::AEAssetItemSourceProvider;
  QStringList supportedActivityTypes() const override;
  QVariant placeholderItemForSheet(const UIViewControllerPtr &) override;
  QVariant itemForSheetActivityType(const UIViewControllerPtr &sheet, const QString &activityType) override;
};

class AEAssetFacebookActivityItemProvider : public AEAssetActivityItemProviderSource,
                                            public QVActivityItemSourceExpanding {
public:
  using AEAssetActivityItemProviderSource::AEAssetActivityItemProviderSource;
  virtual NSUInteger characterLimit() { return 63000; }
  virtual QStringList supportedActivityTypes() const;
  std::vector<QVActivityObjectPtr> expandedItemProviders() override;
};

class AEAssetTwitterWeiboActivityItemProvider : public AEAssetFacebookActivityItemProvider {
public:
  using AEAssetFacebookActivityItemProvider::AEAssetFacebookActivityItemProvider;
  NSUInteger characterLimit() override { return isStoreAsset() ? 115 : 140; }
  QStringList supportedActivityTypes() const override;
};

class AEAssetHTMLActivityItemProvider : public AEAssetItemSourceProvider {
public:
  using AEAssetItemSourceProvider::AEAssetItemSourceProvider;
  QStringList supportedActivityTypes() const override { return {UIActivityTypeMail}; }
  QVariant placeholderItemForSheet(const UIViewControllerPtr &) override { return QString(QLatin1String("")); }
  QVariant itemForSheetActivityType(const UIViewControllerPtr &sheet, const QString &activityType) override;
};

// MARK: - Annotations

class AEAnnotationActivityItemProviderSource : public AEAssetActivityItemProviderSource {
public:
  using Annotations = std::vector<std::shared_ptr<AEAnnotationProtocol>>;
  AEAnnotationActivityItemProviderSource(Annotations annotations, PropertySource propertySource)
      : AEAssetActivityItemProviderSource(std::move(propertySource)), m_annotations(std::move(annotations)) {}
  template <typename Provider>
  static std::shared_ptr<Provider> activityItemProviderSourceWithAnnotations(Annotations annotations,
                                                                             PropertySource source) {
    return std::make_shared<Provider>(std::move(annotations), std::move(source));
  }
  static NSUInteger citationWordCountLimit() { return 200; }

  const Annotations &annotations() const { return m_annotations; }
  // Not held.
  AEAnnotationPaginationDataSource *paginationDataSource = nullptr;
  bool citationsAllowed = false;
  bool areCitationAllowed() const { return citationsAllowed; }

  // The last annotation's selected text, cut after its 200th word.
  QString text() const;
  QString chapterTitleForAnnotation(const AEAnnotationProtocol &annotation) const;
  NSRange annotationsPageRange() const;
  QString copyrightCitation() const;

private:
  Annotations m_annotations;
};

class AEAnnotationSocialActivityItemProvider : public AEAnnotationActivityItemProviderSource,
                                               public QVActivityItemSourceExpanding {
public:
  using AEAnnotationActivityItemProviderSource::AEAnnotationActivityItemProviderSource;
  virtual QStringList supportedActivityTypes() const;
  virtual NSUInteger characterLimit() { return kAENoCharacterLimit; }
  // The excerpt cut to the limit, then quoted.
  virtual QString socialText();
  std::vector<QVActivityObjectPtr> expandedItemProviders() override { return {}; }
};

class AEAnnotationFacebookActivityItemProvider : public AEAnnotationSocialActivityItemProvider {
public:
  using AEAnnotationSocialActivityItemProvider::AEAnnotationSocialActivityItemProvider;
  QStringList supportedActivityTypes() const override { return {UIActivityTypePostToFacebook}; }
  NSUInteger characterLimit() override { return 63000; }
  std::vector<QVActivityObjectPtr> expandedItemProviders() override;
};

class AEAnnotationTwitterWeiboActivityItemProvider : public AEAnnotationSocialActivityItemProvider {
public:
  using AEAnnotationSocialActivityItemProvider::AEAnnotationSocialActivityItemProvider;
  QStringList supportedActivityTypes() const override { return {UIActivityTypePostToTwitter, UIActivityTypePostToWeibo}; }
  NSUInteger characterLimit() override;
  QString socialText() override;
  std::vector<QVActivityObjectPtr> expandedItemProviders() override;

private:
  QString attributionWith(const QString &text);
};

using AEAnnotationItemSourceProvider = AEItemSourceProvider<AEAnnotationActivityItemProviderSource>;

class AEAnnotationHTMLActivityItemProvider : public AEAnnotationItemSourceProvider,
                                             public AEAnnotationHTMLGeneratorDelegate {
public:
  using AEAnnotationItemSourceProvider::AEAnnotationItemSourceProvider;
  QStringList supportedActivityTypes() const override { return {UIActivityTypeMail}; }
  QVariant placeholderItemForSheet(const UIViewControllerPtr &) override;
  QVariant itemForSheetActivityType(const UIViewControllerPtr &sheet, const QString &activityType) override;
  void populateHTMLGenerator(AEAssetHTMLGenerator &generator) override;

  NSUInteger annotationHTMLGeneratorNumberOfAnnotations() override { return NSUInteger(annotations().size()); }
  std::shared_ptr<AEAnnotationProtocol> annotationHTMLGeneratorAnnotationAtIndex(NSUInteger index) override {
    return annotations().at(index);
  }
  QString annotationHTMLGeneratorChapterTitleForAnnotation(const AEAnnotationProtocol &annotation) override {
    return chapterTitleForAnnotation(annotation);
  }

protected:
  // The document for mail, whatever type the sheet asked for.
  virtual QString documentHTML();
};

// The print items are the platform's mark-up formatters over the mail's document.
template <typename MailProvider> class AEPrintActivityItemProvider : public MailProvider {
public:
  using MailProvider::MailProvider;
  QStringList supportedActivityTypes() const override { return {UIActivityTypePrint}; }
  QVariant placeholderItemForSheet(const UIViewControllerPtr &) override {
    return QVariant::fromValue(std::make_shared<UIMarkupTextPrintFormatter>());
  }
  QVariant itemForSheetActivityType(const UIViewControllerPtr &, const QString &activityType) override {
    if (activityType != UIActivityTypePrint) return {};
    return QVariant::fromValue(std::make_shared<UIMarkupTextPrintFormatter>(this->documentHTML()));
  }
};

class AEAnnotationPrintActivityItemProvider : public AEPrintActivityItemProvider<AEAnnotationHTMLActivityItemProvider> {
public:
  using AEPrintActivityItemProvider::AEPrintActivityItemProvider;
};

class AEAnnotationGroupHTMLActivityItemProvider : public AEAnnotationHTMLActivityItemProvider {
public:
  using AEAnnotationHTMLActivityItemProvider::AEAnnotationHTMLActivityItemProvider;

protected:
  QString documentHTML() override;
};

// Never quotes the book: only annotations with notes are printed.
class AEAnnotationGroupPrintActivityItemProvider
    : public AEPrintActivityItemProvider<AEAnnotationGroupHTMLActivityItemProvider> {
public:
  using AEPrintActivityItemProvider::AEPrintActivityItemProvider;
  void populateHTMLGenerator(AEAssetHTMLGenerator &generator) override;
};

class AEAnnotationTextActivityItemProvider : public AEAnnotationItemSourceProvider {
public:
  using AEAnnotationItemSourceProvider::AEAnnotationItemSourceProvider;
  QStringList supportedActivityTypes() const override { return {UIActivityTypeMessage, UIActivityTypeCopyToPasteboard}; }
  QVariant placeholderItemForSheet(const UIViewControllerPtr &) override;
  QVariant itemForSheetActivityType(const UIViewControllerPtr &sheet, const QString &activityType) override;
};

// The one entry a reader hands the sheet: it expands into the providers of what is shared.
class AEAssetActivityItemProvider : public QVActivityItemSourceExpanding {
public:
  using PropertySource = AEAssetActivityItemProviderSource::PropertySource;
  using Annotations = AEAnnotationActivityItemProviderSource::Annotations;
  enum ShareType { OneAnnotation = 0, AnnotationGroup = 1, AssetOnly = 2 };

  AEAssetActivityItemProvider(std::shared_ptr<AEAnnotationProtocol> annotation, PropertySource propertySource);
  AEAssetActivityItemProvider(Annotations annotations, PropertySource propertySource);
  explicit AEAssetActivityItemProvider(PropertySource propertySource);

  int shareType = AssetOnly;
  Annotations annotations;
  PropertySource propertySource;
  // Not held.
  AEAnnotationPaginationDataSource *paginationDataSource = nullptr;
  bool citationsAllowed = false;
  bool areCitationsAllowed() const { return citationsAllowed; }
  QString activityType;

  // Nothing for one annotation that may not be quoted.
  std::vector<QVActivityObjectPtr> expandedItemProviders() override;
  QString pasteboardString();

private:
  template <typename Provider> std::shared_ptr<Provider> annotationProvider() const;
};

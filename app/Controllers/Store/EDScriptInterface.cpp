#include "Controllers/Store/EDScriptInterface.h"

#include "Controllers/Store/EDBookScriptObject.h"
#include "Controllers/Store/EDStoreController.h"
#include "Controllers/Store/EDStoreScreens.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseEnroller.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialBook.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/ServicePaths.h"
#include "Store/KSCredentialScope.h"
#include "Store/KSItem.h"
#include "Store/KSStoreSettings.h"
#include "Sync/EDFetchRows.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <map>

namespace {

const QString kEnterEnrollFlow = QStringLiteral("lmrEnterEnrollFlow");
const QString kPerformEnrollAnimation = QStringLiteral("lmrPerformEnrollAnimation:");
const QString kPerformEnrollAnimationFromBuy = QStringLiteral("lmrPerformEnrollAnimationFromBuy:");
const QString kClientVersion = QStringLiteral("lmrClientVersion");
const QString kClientBuildVersion = QStringLiteral("lmrClientBuildVersion");
const QString kCoursesWithTarvidIDs = QStringLiteral("lmrCoursesWithTarvidIDs:");
const QString kIsSubscribed = QStringLiteral("lmrIsSubscribed:");
const QString kBookWithTarvidId = QStringLiteral("lmrBookWithTarvidId:");
const QString kSetSwipeDismissesOverlays = QStringLiteral("lmrSetSwipeDismissesOverlays:");
const QString kSwipeDismissesOverlays = QStringLiteral("lmrSwipeDismissesOverlays");
const QString kMetadataFileName = QStringLiteral("CorvaneMetadata.plist");

const std::pair<QString, const char *> kScriptNames[] = {
    {kEnterEnrollFlow, "enterEnrollFlow"},
    {kPerformEnrollAnimation, "performEnrollAnimation"},
    {kPerformEnrollAnimationFromBuy, "performEnrollAnimationFromBuy"},
    {kClientVersion, "clientVersion"},
    {kClientBuildVersion, "clientBuildVersion"},
    {kCoursesWithTarvidIDs, "coursesWithTarvidIDs"},
    {kIsSubscribed, "isSubscribed"},
    {kBookWithTarvidId, "bookWithTarvidId"},
    {kSetSwipeDismissesOverlays, "setSwipeDismissesOverlays"},
    {kSwipeDismissesOverlays, "swipeDismissesOverlays"},
};

template <class T> std::shared_ptr<const T> argumentAs(const KUScriptArguments &arguments, std::size_t index) {
  return index < arguments.size() ? arguments[index].value<std::shared_ptr<const T>>() : nullptr;
}
KUWebScriptObjectPtr arrayArgument(const KUScriptArguments &arguments) {
  return arguments.empty() ? nullptr : arguments[0].value<KUWebScriptObjectPtr>();
}

// An attribute trimmed of white space and line breaks; null when missing or empty.
QString attribute(const KUDOMElementPtr &element, const QString &name) {
  const QString value = element->getAttribute(name).trimmed();
  return value.isEmpty() ? QString() : value.left(EDScriptInterface::kMaximumAttributeLength);
}
// A URL attribute: null when missing or longer than the longest text taken (a cut URL is another).
QString urlAttribute(const KUDOMElementPtr &element, const QString &name) {
  const QString value = element->getAttribute(name).trimmed();
  return value.isEmpty() || value.size() > EDScriptInterface::kMaximumAttributeLength ? QString() : value;
}

QString elementDescription(const KUDOMElementPtr &element) {
  return QStringLiteral("<%1 id=\"%2\">").arg(element->tagName(), element->idName().left(100));
}

// The course library's rule for enrolment links: https, on a store host or the course-feed pattern.
NSURL followableCourseURL(const QString &text) {
  const NSURL url = NSURL::URLWithString(text);
  if (url.isNil() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      !EDCourseEnroller::isTrustedEnrollmentURL(url)) {
    NSLog(QStringLiteral("Store page: not following the course URL %@"), text.left(200));
    return {};
  }
  return url;
}

bool isWebURL(const NSURL &url) {
  const QString scheme = url.scheme().toLower();
  return !url.isNil() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A preview plays only from the media hosts, over https.
bool isMediaURL(const NSURL &url) {
  return !url.isNil() && KSCredentialScope(KSStoreSettings::current().mediaHostPatterns).mayCarryCredentials(url);
}

void logEntryLimitOnce() {
  static std::atomic_bool told{false};
  if (!told.exchange(true))
    NSLog(QStringLiteral("Store page: a call named more than %d entries; only the first %d are read"),
          EDScriptInterface::kMaximumEntries, EDScriptInterface::kMaximumEntries);
}

std::shared_ptr<EDStoreScreens> screens() { return EDStoreScreens::shared(); }

// Rows of `entity` whose `key` is among `values`, in IN lists of a bounded length.
std::vector<QVariantMap> fetchIn(const NSManagedObjectContextPtr &context, const QString &entity, const QString &key,
                                 const QVariantList &values, const QString &extra,
                                 const std::vector<NSFetchProperty> &properties) {
  std::vector<QVariantMap> rows;
  for (qsizetype start = 0; start < values.size(); start += EDScriptInterface::kInListChunk) {
    const QVariantList chunk = values.mid(start, EDScriptInterface::kInListChunk);
    const auto part = ED::fetchDictionaries(
        context, entity, NSPredicate::predicateWithFormat(key + QStringLiteral(" IN %@") + extra, QVariant(chunk)),
        properties);
    rows.insert(rows.end(), part.begin(), part.end());
  }
  return rows;
}

NSManagedObjectContextPtr newContext() {
  const auto library = EDCourseLibrary::sharedInstance();
  return library && library->libraryDb() ? library->libraryDb()->newManagedObjectContext() : nullptr;
}

} // namespace

QStringList EDScriptInterface::scriptSelectors() const {
  QStringList selectors = KUScriptInterface::scriptSelectors();
  for (const auto &[selector, name] : kScriptNames)
    selectors << selector;
  return selectors;
}

QString EDScriptInterface::webScriptNameForSelector(const QString &selector) const {
  for (const auto &[known, name] : kScriptNames)
    if (known == selector) return QString::fromLatin1(name);
  return KUScriptInterface::webScriptNameForSelector(selector);
}

KUScriptValue EDScriptInterface::invokeSelector(const QString &selector, const KUScriptArguments &arguments) {
  const auto map = [](const std::optional<QVariantMap> &values) -> KUScriptValue {
    if (!values) return {};
    return KUScriptDictionary{*values};
  };
  if (selector == kEnterEnrollFlow)
    lmrEnterEnrollFlow();
  else if (selector == kPerformEnrollAnimation)
    lmrPerformEnrollAnimation(argumentAs<KUDOMElement>(arguments, 0));
  else if (selector == kPerformEnrollAnimationFromBuy)
    lmrPerformEnrollAnimationFromBuy(argumentAs<KUDOMElement>(arguments, 0));
  else if (selector == kClientVersion)
    return QVariant(lmrClientVersion());
  else if (selector == kClientBuildVersion)
    return QVariant(lmrClientBuildVersion());
  else if (selector == kCoursesWithTarvidIDs)
    return map(lmrCoursesWithTarvidIDs(arrayArgument(arguments)));
  else if (selector == kIsSubscribed)
    return map(lmrIsSubscribed(arrayArgument(arguments)));
  else if (selector == kSetSwipeDismissesOverlays)
    lmrSetSwipeDismissesOverlays(!arguments.empty() && arguments[0].toBool());
  else if (selector == kSwipeDismissesOverlays)
    return QVariant(lmrSwipeDismissesOverlays());
  else if (selector == kBookWithTarvidId) {
    if (auto book = lmrBookWithTarvidId(arguments.empty() ? QVariant() : arguments[0])) return KUScriptObjectPtr(book);
  } else
    return KUScriptInterface::invokeSelector(selector, arguments);
  return {};
}

void EDScriptInterface::lmrSetSwipeDismissesOverlays(bool dismisses) {
  if (const auto store = EDStoreController::sharedController()) store->setDisableSwipeDismissOverlayGesture(!dismisses);
}

bool EDScriptInterface::lmrSwipeDismissesOverlays() const {
  const auto store = EDStoreController::sharedController();
  return !store || !store->disableSwipeDismissOverlayGesture();
}

void EDScriptInterface::lmrEnterEnrollFlow() {
  if (const auto s = screens()) s->enrollInACourse();
}

void EDScriptInterface::lmrPerformEnrollAnimation(const KUDOMElementPtr &element) {
  if (!element) return;
  bool handled = false;
  if (element->idName() == QLatin1String("courseUrl")) {
    const QString courseURL = urlAttribute(element, QStringLiteral("courseurl"));
    if (!courseURL.isNull()) {
      const NSURL url = followableCourseURL(courseURL);
      if (url.isNil()) return;
      const bool pending = attribute(element, QStringLiteral("enrollState")) == QLatin1String("PendingApproval");
      if (const auto library = EDCourseLibrary::sharedInstance())
        library->addSyncOperationForCourseURL(
            url, {{QStringLiteral("subscribe"), true}, {QStringLiteral("pending"), pending}});
      handled = true;
    }
  } else if (element->idName() == QLatin1String("feedUrl")) {
    handled = subscribeToFeed(element);
  }
  if (handled) finishEnrollment();
}

bool EDScriptInterface::subscribeToFeed(const KUDOMElementPtr &element) {
  const QString feedURL = urlAttribute(element, QStringLiteral("lumora-feed-url"));
  if (feedURL.isNull()) return false;
  if (!isWebURL(NSURL::URLWithString(feedURL))) {
    NSLog(QStringLiteral("Store page: not subscribing to the feed %@: only http and https feeds"), feedURL.left(200));
    return false;
  }
  const QString feedURLID = EDUtil::feedURLIDFromFeedURLString(feedURL);
  const auto library = EDCourseLibrary::sharedInstance();
  const auto context = newContext();
  if (feedURLID.isEmpty() || !library || !context) return false;
  context->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  const std::weak_ptr<EDCourseLibrary> weakLibrary = library;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(context), NSNotificationDelivery(),
      [weakLibrary](const NSNotification &saved) {
        // After the script call has returned.
        dispatch_async(dispatch_get_main_queue(), [weakLibrary, saved] {
          if (const auto l = weakLibrary.lock()) l->mergeChangesFromContextDidSaveNotification(saved);
        });
      });
  const auto save = [&context] {
    NSErrorPtr error;
    if (!context->save(&error)) QV::logRecursively(error);
  };
  const auto existing =
      ED::fetchRows<EDLegacyCourse>(context, EDLegacyCourse::entityName,
                                    NSPredicate::predicateWithFormat(QStringLiteral("feedURLID == %@"), feedURLID), 1);
  if (!existing.empty()) {
    if (!existing.front()->subscribed()) {
      existing.front()->setSubscribed(true);
      save();
    }
  } else {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, context);
    course->setLongName(attribute(element, QStringLiteral("feed-name")));
    course->setFeedURL(feedURL);
    course->setInstitutionName(attribute(element, QStringLiteral("provider-name")));
    course->setCategory(attribute(element, QStringLiteral("category")));
    course->setStoreURL(urlAttribute(element, QStringLiteral("store-link")));
    course->setSubscribed(true);
    save();
    dispatch_async(dispatch_get_main_queue(), [weakLibrary] {
      if (const auto l = weakLibrary.lock()) l->syncWithLegacyCourseFeedsUrgent();
    });
  }
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  return true;
}

void EDScriptInterface::finishEnrollment() {
  dispatch_async(dispatch_get_main_queue(), [] {
    if (const auto s = screens()) s->showLibrary(false);
    NSNotificationCenter::defaultCenter()->postNotificationName(EDCourseLibrary::EDCourseLibraryDidSubscribeToCourse,
                                                                nullptr);
  });
}

void EDScriptInterface::lmrPerformEnrollAnimationFromBuy(const KUDOMElementPtr &element) {
  if (!element) return;
  const QString courseURL = urlAttribute(element, QStringLiteral("courseurl"));
  if (courseURL.isNull()) {
    NSLog(QStringLiteral("Missing course URL from store enroll from download. %@"), elementDescription(element));
    return;
  }
  const NSURL url = followableCourseURL(courseURL);
  if (url.isNil()) return;
  if (const auto library = EDCourseLibrary::sharedInstance()) library->addSyncOperationForCourseURL(url, {});
}

QString EDScriptInterface::lmrClientVersion() const {
  return NSBundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleShortVersionStringKey).toString();
}

QString EDScriptInterface::lmrClientBuildVersion() const {
  return NSBundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleVersionKey).toString();
}

std::optional<QVariantMap> EDScriptInterface::lmrCoursesWithTarvidIDs(const KUWebScriptObjectPtr &array) {
  if (!array) return std::nullopt;
  QVariantList identifiers;
  for (quint32 index = 0;; ++index) {
    const quint64 identifier = KSGetItemIdentifierFromValue(array->webScriptValueAtIndex(index));
    if (identifier == 0) break;
    if (index == quint32(kMaximumEntries)) {
      logEntryLimitOnce();
      break;
    }
    identifiers << QVariant::fromValue(identifier);
  }
  if (identifiers.isEmpty()) return std::nullopt;
  QVariantMap result;
  for (const QVariant &identifier : identifiers)
    result.insert(QString::number(identifier.toULongLong()), false);
  const auto context = newContext();
  if (!context) return result;
  for (const QVariantMap &row :
       fetchIn(context, EDEnhancedCourse::entityName, QStringLiteral("tarvidID"), identifiers,
               QStringLiteral(" AND hidden == 0"), {NSFetchProperty(QStringLiteral("tarvidID"))}))
    result.insert(QString::number(row.value(QStringLiteral("tarvidID")).toULongLong()), true);
  return result;
}

std::optional<QVariantMap> EDScriptInterface::lmrIsSubscribed(const KUWebScriptObjectPtr &array) {
  if (!array) return std::nullopt;
  const QVariant lengthValue = array->valueForKey(QStringLiteral("length"));
  const double length = lengthValue.typeId() == QMetaType::Double ? lengthValue.toDouble() : 0;
  quint32 count = length > 0 ? quint32(std::min<double>(length, kMaximumEntries)) : 0;
  if (length > kMaximumEntries) logEntryLimitOnce();
  std::map<QString, QString> itemIDByFeedID;
  for (quint32 index = 0; index < count; ++index) {
    const auto entry = array->webScriptValueAtIndex(index).value<KUWebScriptObjectPtr>();
    if (!entry) continue;
    const QVariant itemID = entry->valueForKey(QStringLiteral("itemId"));
    const QVariant feedURL = entry->valueForKey(QStringLiteral("feedUrl"));
    if (!itemID.isValid() || itemID.typeId() == qMetaTypeId<KUWebScriptObjectPtr>() ||
        feedURL.typeId() != QMetaType::QString)
      continue;
    const QString feedURLID = EDUtil::feedURLIDFromFeedURLString(feedURL.toString().left(kMaximumAttributeLength));
    if (feedURLID.isEmpty()) continue;
    const bool whole = itemID.typeId() == QMetaType::Double && itemID.toDouble() == std::floor(itemID.toDouble());
    itemIDByFeedID[feedURLID] = whole ? QString::number(qint64(itemID.toDouble())) : itemID.toString();
  }
  if (itemIDByFeedID.empty()) return std::nullopt;
  QVariantList feedIDs;
  for (const auto &[feedID, itemID] : itemIDByFeedID)
    feedIDs << feedID;
  QVariantMap result;
  const auto context = newContext();
  if (!context) return result;
  for (const QVariantMap &row :
       fetchIn(context, EDLegacyCourse::entityName, QStringLiteral("feedURLID"), feedIDs, {},
               {NSFetchProperty(QStringLiteral("feedURLID")), NSFetchProperty(QStringLiteral("subscribed"))})) {
    const auto it = itemIDByFeedID.find(row.value(QStringLiteral("feedURLID")).toString());
    if (it != itemIDByFeedID.end()) result.insert(it->second, row.value(QStringLiteral("subscribed")).toBool());
  }
  return result;
}

void EDScriptInterface::showMediaPlayerWithURLString(const QString &urlString, const QString &, const QString &,
                                                     const QString &, const QString &, double, const QString &,
                                                     const QString &) {
  const NSURL url = NSURL::URLWithString(urlString.trimmed());
  if (!isMediaURL(url)) {
    NSLog(QStringLiteral("Store page: not playing the preview %@: only https media of the media hosts"),
          urlString.left(200));
    return;
  }
  dispatch_async(dispatch_get_main_queue(), [url] {
    if (const auto s = screens()) s->presentPreviewPlayer(url);
  });
}

void EDScriptInterface::performPurchaseAnimationForIdentifier(const QString &, const QString &) {}

std::shared_ptr<EDBookScriptObject> EDScriptInterface::lmrBookWithTarvidId(const QVariant &value) {
  // Decimal digits or a whole number other than 0; anything else names no book.
  const quint64 tarvidID = KSGetItemIdentifierFromValue(value);
  const auto context = tarvidID ? newContext() : nullptr;
  if (!context) return nullptr;
  const auto books = ED::fetchRows<EDMaterialBook>(
      context, EDMaterialBook::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("tarvidID == %@"), QVariant::fromValue(tarvidID)), 1);
  if (books.empty()) return nullptr;
  const auto &book = books.front();
  const NSURL local = book->URLForLocalAsset();
  if (local.isNil() || !local.isFileURL()) return nullptr;
  const QString asset = QDir::cleanPath(local.path());
  const QString folder = QFileInfo(asset).isDir() ? asset : QFileInfo(asset).absolutePath();
  const QString metadataPath = QDir(folder).filePath(kMetadataFileName);
  QVariantMap downloadInfo;
  // Another party's file: only a regular file that stays inside the book's folder, read bounded.
  if (QFileInfo::exists(metadataPath) || QFileInfo(metadataPath).isSymLink()) {
    if (platform::pathResolvesUnder(metadataPath, folder)) {
      if (const auto metadata = platform::readForeignPropertyList(metadataPath))
        downloadInfo = metadata->value(QStringLiteral("com.zelvar.CorvaneStore.downloadInfo")).toMap();
    } else {
      NSLog(QStringLiteral("Store page: the book's metadata leads out of its folder; not read"));
    }
  }
  const QVariant dsID = downloadInfo.value(QStringLiteral("accountInfo")).toMap().value(QStringLiteral("DSPersonID"));
  const QVariant sample = downloadInfo.contains(QStringLiteral("isSample"))
                              ? downloadInfo.value(QStringLiteral("isSample"))
                              : QVariant(book->isSample());
  const QVariant version = downloadInfo.value(QStringLiteral("publication-version"));
  return std::make_shared<EDBookScriptObject>(QString::number(tarvidID), dsID, sample,
                                              version.typeId() == QMetaType::QString ? version.toString()
                                                                                     : book->version());
}

#include "LMRMaterialDAO.h"

#include "LMRDAOCompletion.h"

#include "EDStoreSearchMaterialMetadata.h"
#include "LMRCourse.h"
#include "LMRCreateRSSFeedMaterialRequest.h"
#include "LMRCreateWebLinkMaterialRequest.h"
#include "LMRLiteCourse.h"
#include "NSString+LMR.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherMapping.h"
#include "Network/LMRTeacherSessionData.h"
#include "Network/LMRUtils.h"
#include "Store/KSItem.h"
#include "Store/KSLookupRequest.h"
#include "Store/KSURLConnectionRequest.h"

#include <QHash>

#include <set>

const QString LMRMaterialDAO::kUnableToAddNewMaterial = QStringLiteral("Unable to add new material.");

namespace {

using Response = KSURLConnectionResponsePtr;

// "T": the teacher's own resources; null without a teacher location.
QString LMRMaterialDAO_teacherBase() { return LMRDAOCompletion::base(LMRQXSession::teacherLocationURL()); }

// "C": the open course's resources; null without an open course that has a service URL.
QString LMRMaterialDAO_courseBase() {
  return LMRDAOCompletion::base(
      LMRQXSession::sharedInstance()->teacherSessionData()->serviceURLForCurrentFullCourse());
}

QByteArray LMRMaterialDAO_json(const QVariant &object) {
  return LMRQXSession::sharedInstance()->objectMapper()->JSONEscapedStringFromObject(object).toUtf8();
}

void LMRMaterialDAO_version(const Response &response) {
  if (response) LMRQXSession::storeLastModifyDateHeader(response);
}

LMRRESTRequestPtr LMRMaterialDAO_request(const QString &verb, const QString &url, quint32 options,
                                         const LMRModelObjectPtr &body = nullptr) {
  return LMRRESTRequest::requestForVerbBodyObject(verb, body, NSURL::URLWithString(url), options);
}

// Every outcome, a transport error's too, reaches `handler` on the main queue.
void LMRMaterialDAO_start(const LMRRESTRequestPtr &request, LMRRESTRequest::CompletionBlock handler) {
  request->startWithConnectionResponseBlock(std::move(handler));
}

void LMRMaterialDAO_sendForError(const LMRRESTRequestPtr &request, bool versioned,
                                 LMRMaterialDAO::ErrorCompletion completion) {
  LMRMaterialDAO_start(request, [versioned, completion](const Response &response, const NSErrorPtr &error) {
    if (versioned) LMRMaterialDAO_version(response);
    const NSErrorPtr failure = LMRTeacherMapping::outcome(response, error);
    if (completion) completion(failure);
  });
}

void LMRMaterialDAO_sendForText(const LMRRESTRequestPtr &request, bool versioned,
                                LMRMaterialDAO::TextCompletion completion) {
  LMRMaterialDAO_start(request, [versioned, completion](const Response &response, NSErrorPtr error) {
    if (versioned) LMRMaterialDAO_version(response);
    const QString text = LMRTeacherMapping::parseText(response, &error);
    if (completion) completion(error ? QString() : text, error);
  });
}

template <class T>
void LMRMaterialDAO_sendForList(const LMRRESTRequestPtr &request, bool versioned,
                                LMRMaterialDAO::Completion<QList<std::shared_ptr<T>>> completion) {
  LMRMaterialDAO_start(request, [versioned, completion](const Response &response, NSErrorPtr error) {
    if (versioned) LMRMaterialDAO_version(response);
    const QVariant parsed = LMRTeacherMapping::parse(response, &error);
    // One record where a list belongs is no list of none.
    if (!error && parsed.isValid() && parsed.typeId() != QMetaType::QVariantList)
      error = LMRTeacherMapping::unusableAnswer(response, QStringLiteral("The answer is not a list"));
    if (!completion) return;
    if (error)
      completion({}, error);
    else
      completion(LMRQXSession::sharedInstance()->objectMapper()->arrayFromJSONObjectArray<T>(parsed), nullptr);
  });
}

// A rank map, a feed or a course material that cannot be sent for want of a base.
template <class T> void LMRMaterialDAO_none(const LMRMaterialDAO::Completion<T> &completion) {
  if (completion) completion(T(), nullptr);
}

void LMRMaterialDAO_prepareUpdate(const LMRMaterialPtr &material) {
  if (!material) return;
  if (material->isRSS()) {
    material->setThumbnailRef(QString());
    material->setThumbnailUrl(QString());
  }
  material->setModifyDate(std::nullopt);
}

void LMRMaterialDAO_associate(const QString &base, const QString &externalId, NSInteger rank,
                              LMRMaterialDAO::MaterialCompletion completion) {
  if (base.isNull()) {
    LMRMaterialDAO_none(completion);
    return;
  }
  const QString url =
      base + QStringLiteral("/materials?externalId=") + externalId + QStringLiteral("&rank=") + QString::number(rank);
  LMRMaterialDAO::materialResponseWithRequest(LMRMaterialDAO_request(QStringLiteral("POST"), url, 0),
                                              std::move(completion));
}

void LMRMaterialDAO_provision(const QString &base, LMRMaterialDAO::TextCompletion completion) {
  if (base.isNull()) {
    LMRMaterialDAO_none(completion);
    return;
  }
  LMRMaterialDAO_sendForText(LMRMaterialDAO_request(QStringLiteral("POST"), base + QStringLiteral("/uploads"), 0),
                             false, std::move(completion));
}

// --- The store search ---

// The bookkeeping of one search, touched only on the store thread: the search's and the lookups'
// answers arrive there, so each is taken where it lands, with no hop to another thread before the
// one to the main queue.
struct LMRMaterialDAO_Search {
  EDStoreSearchMaterialResultsPtr results;
  QList<EDStoreSearchMaterialPtr> bubbles;
  std::set<int> finished;
  std::set<int> empty;
  LMRMaterialDAO::SearchCompletion completion;
  bool completed = false;
};

void LMRMaterialDAO_finishSearch(const std::shared_ptr<LMRMaterialDAO_Search> &search,
                                 const EDStoreSearchMaterialResultsPtr &results, const NSErrorPtr &error) {
  if (search->completed) return;
  search->completed = true;
  auto completion = std::exchange(search->completion, nullptr);
  if (!completion) return;
  dispatch_async(dispatch_get_main_queue(), [completion, results, error] { completion(results, error); });
}

// One bubble's outcome: its hits found (`items` not empty) or none.
void LMRMaterialDAO_bubbleAnswered(const std::shared_ptr<LMRMaterialDAO_Search> &search, int index,
                                   const QVariantList &items) {
  if (items.isEmpty()) {
    search->empty.insert(index);
  } else {
    search->bubbles[index]->setResults(items);
    search->finished.insert(index);
  }
  if (search->finished.size() + search->empty.size() != std::size_t(search->bubbles.size())) return;
  QList<EDStoreSearchMaterialPtr> kept;
  for (int i = 0; i < search->bubbles.size(); ++i)
    if (!search->empty.count(i)) kept.append(search->bubbles[i]);
  search->results->setBubbles(kept);
  LMRMaterialDAO_finishSearch(search, search->results, nullptr);
}

QVariant LMRMaterialDAO_first(const QVariant &list) {
  const QVariantList elements = list.toList();
  return elements.isEmpty() ? QVariant() : elements.first();
}

// One hit's values stored at once (one lock and one stamp, not one a property): the lookup answers
// every hit of a search on the store thread, ahead of the screen.
EDStoreSearchMaterialMetadataPtr LMRMaterialDAO_metadata(const QVariantMap &item, const QString &kind) {
  QHash<QString, QVariant> values;
  values.reserve(16);
  const auto put = [&values](const QString &key, const QVariant &value) {
    if (value.isValid()) values.insert(key, value);
  };
  // A text property takes no null text, as its setter stores none.
  const auto putText = [&values](const QString &key, const QString &text) {
    if (!text.isNull()) values.insert(key, text);
  };
  put(QStringLiteral("tarvidID"), qulonglong(KSGetItemIdentifierFromValue(item.value(KSLookupPropertyItemIdentifier))));
  putText(QStringLiteral("name"), item.value(KSLookupPropertyName).toString());
  putText(QStringLiteral("artistName"), item.value(KSLookupPropertyArtistName).toString());
  putText(QStringLiteral("storeURL"), item.value(KSLookupPropertyProductURL).toString());
  putText(QStringLiteral("productDescription"), item.value(KSLookupPropertyDescription).toString());
  const QVariant collection = item.value(QStringLiteral("collectionName"));
  if (collection.typeId() == QMetaType::QString) putText(QStringLiteral("collectionName"), collection.toString());
  const QVariantMap offer = LMRMaterialDAO_first(item.value(KSLookupPropertyOffers)).toMap();
  if (const auto formatted = offer.find(QStringLiteral("priceFormatted")); formatted != offer.end())
    putText(QStringLiteral("priceFormatted"), formatted->toString());
  put(QStringLiteral("price"), offer.value(QStringLiteral("price")).toDouble());
  const QVariantMap artwork = LMRMaterialDAO_first(item.value(KSLookupPropertyArtwork)).toMap();
  if (const auto url = artwork.find(QStringLiteral("url")); url != artwork.end())
    putText(QStringLiteral("imageURL"), url->toString());
  const QVariantMap rating = item.value(KSLookupPropertyUserRatingInfo).toMap();
  if (const auto it = rating.find(KSLookupPropertyUserRatingValueCurrentVersion); it != rating.end())
    put(QStringLiteral("currentRatingValue"), *it);
  if (const auto it = rating.find(KSLookupPropertyUserRatingCountCurrentVersion); it != rating.end())
    putText(QStringLiteral("currentRatingCountString"), it->toString());
  if (const auto it = rating.find(KSLookupPropertyUserRatingValue); it != rating.end())
    put(QStringLiteral("allRatingValue"), *it);
  if (const auto it = rating.find(KSLookupPropertyUserRatingCount); it != rating.end())
    putText(QStringLiteral("allRatingCountString"), it->toString());
  putText(QStringLiteral("materialType"), kind);
  auto metadata = std::make_shared<EDStoreSearchMaterialMetadata>();
  metadata->storeUnmarshalledValues(std::move(values));
  return metadata;
}

// The looked-up items as metadata, in the order the search ranked their identifiers (items the
// search did not name follow).
QVariantList LMRMaterialDAO_items(const QVariantMap &found, const QVariantList &identifiers, const QString &kind) {
  QList<QPair<quint64, QVariantMap>> items;
  for (const QVariant &value : found) {
    const QVariantMap item = value.toMap();
    if (!item.isEmpty()) items.append({KSGetItemIdentifierFromValue(item.value(KSLookupPropertyItemIdentifier)), item});
  }
  QVariantList ordered;
  std::set<int> taken;
  const auto take = [&](int i) {
    taken.insert(i);
    ordered.append(LMRModelObject::wrap(LMRMaterialDAO_metadata(items[i].second, kind)));
  };
  for (const QVariant &identifier : identifiers) {
    const quint64 id = KSGetItemIdentifierFromValue(identifier);
    for (int i = 0; i < items.size(); ++i)
      if (!taken.count(i) && items[i].first == id) {
        take(i);
        break;
      }
  }
  for (int i = 0; i < items.size(); ++i)
    if (!taken.count(i)) take(i);
  return ordered;
}

void LMRMaterialDAO_lookUpBubbles(const std::shared_ptr<LMRMaterialDAO_Search> &search) {
  // Every bubble's lookup goes out in one catalogue call: one wait, not one per bubble.
  const KSLookupBatch together;
  for (int index = 0; index < search->bubbles.size(); ++index) {
    const EDStoreSearchMaterialPtr bubble = search->bubbles[index];
    const QVariantList identifiers = bubble ? bubble->results() : QVariantList();
    const QString kind = bubble ? bubble->name() : QString();
    auto lookup = std::make_shared<KSLookupRequest>();
    lookup->setKeyProfile(KSLookupKeyProfileLockup);
    lookup->setLocalizationStyle(1);
    lookup->setAuthenticatesIfNeeded(false);
    lookup->setValueForRequestParameter(identifiers, KSLookupParameterItemIdentifiers);
    const bool started =
        bubble && lookup->startWithLookupBlock([search, index, identifiers, kind](const KSLookupResponsePtr &response,
                                                                                  const NSErrorPtr &error) {
          const QVariantMap found =
              error || !response ? QVariantMap() : response->valueForProperty(KSLookupPropertyResults).toMap();
          LMRMaterialDAO_bubbleAnswered(search, index, LMRMaterialDAO_items(found, identifiers, kind));
        });
    // No identifiers to look up: nothing can be found.
    if (!started) LMRMaterialDAO_bubbleAnswered(search, index, {});
  }
}

void LMRMaterialDAO_searchAnswered(const std::shared_ptr<LMRMaterialDAO_Search> &search, const Response &response,
                                   const NSErrorPtr &error) {
  if (error) {
    LMRMaterialDAO_finishSearch(search, nullptr, error);
    return;
  }
  NSErrorPtr parseError;
  const QVariant json = NSJSONSerialization::JSONObjectWithData(response ? response->bodyData() : QByteArray(),
                                                                NSJSONReadingMutableContainers, &parseError);
  const auto results =
      LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<EDStoreSearchMaterialResults>(json);
  // An empty group list is still a list: the screens tell it from an answer without one.
  if (results && !results->hasGroupList() && json.toMap().value(QStringLiteral("bubbles")).typeId() == QMetaType::QVariantList)
    results->setBubbles(QList<EDStoreSearchMaterialPtr>());
  search->results = results;
  search->bubbles = results ? results->bubbles() : QList<EDStoreSearchMaterialPtr>();
  if (search->bubbles.isEmpty()) {
    LMRMaterialDAO_finishSearch(search, results, parseError);
    return;
  }
  LMRMaterialDAO_lookUpBubbles(search);
}

void LMRMaterialDAO_search(const QString &query, LMRMaterialDAO::SearchCompletion completion) {
  const QString base =
      EDStoreBagController::sharedInstance()->cachedValueForKey(QStringLiteral("searchApi")).toString();
  KSMutableURLRequestProperties properties(base.isEmpty() ? NSURL() : NSURL::URLWithString(base + query));
  properties.setCorvaneStoreRequest(true);
  properties.setHTTPMethod(QStringLiteral("GET"));
  LMRMaterialDAO::makeStoreRequestWithProperties(properties, std::move(completion));
}

} // namespace

void LMRMaterialDAO::createAndAddMaterialToTeacherFromURL(const LMRURLPreviewPtr &preview, const QString &description,
                                                          MaterialCompletion completion) {
  const QString base = LMRMaterialDAO_teacherBase();
  if (base.isNull() || !preview) {
    LMRMaterialDAO_none(completion);
    return;
  }
  auto body = std::make_shared<LMRCreateWebLinkMaterialRequest>(*preview);
  body->setExternalId(QStringLiteral("new-1"));
  body->setDescription(description);
  body->setRank(-1);
  materialResponseWithRequest(
      LMRMaterialDAO_request(QStringLiteral("POST"), base + QStringLiteral("/materials"), 0, body),
      std::move(completion));
}

void LMRMaterialDAO::createAndAddMaterialToCourseFromURL(const LMRURLPreviewPtr &preview, const QString &description,
                                                         MaterialCompletion completion) {
  const QString base = LMRMaterialDAO_courseBase();
  if (base.isNull() || !preview) {
    LMRMaterialDAO_none(completion);
    return;
  }
  const LMRCoursePtr course = LMRQXSession::currentCourse();
  auto body = std::make_shared<LMRCreateWebLinkMaterialRequest>(*preview);
  body->setExternalId(QStringLiteral("new-1"));
  body->setDescription(description);
  // Without materials the lowest rank counts as 0.
  body->setRank(qlonglong(course ? course->lowestMaterialRank().toLongLong() : 0) - 1);
  body->setLevel(QStringLiteral("course"));
  body->setCourse(course ? course->externalId() : QString());
  materialResponseWithRequest(
      LMRMaterialDAO_request(QStringLiteral("POST"), base + QStringLiteral("/materials"), 0, body),
      std::move(completion));
}

void LMRMaterialDAO::createAndAddFeedMaterialToCourseFromURL(const LMRURLPreviewPtr &preview,
                                                             Completion<LMRRSSFeedPtr> completion) {
  const QString base = LMRMaterialDAO_courseBase();
  if (base.isNull() || !preview) {
    LMRMaterialDAO_none(completion);
    return;
  }
  auto body = std::make_shared<LMRCreateRSSFeedMaterialRequest>(preview->finalUrl());
  LMRMaterialDAO_start(LMRMaterialDAO_request(QStringLiteral("POST"), base + QStringLiteral("/feeds"), 0, body),
                       [completion](const Response &response, NSErrorPtr error) {
                         LMRMaterialDAO_version(response);
                         const QVariant parsed = LMRTeacherMapping::parse(response, &error);
                         if (!completion) return;
                         if (error)
                           completion(nullptr, error);
                         else
                           completion(LMRTeacherMapping::object<LMRRSSFeed>(parsed), nullptr);
                       });
}

void LMRMaterialDAO::updateMaterial(const LMRMaterialPtr &material, MaterialCompletion completion) {
  const auto lite = LMRQXSession::sharedInstance()->teacherSessionData()->currentLiteCourse();
  // A contributor's changes stay in the course; everyone else edits the library's copy.
  const QString base =
      lite && lite->teacherRoleType() == 1 ? LMRMaterialDAO_courseBase() : LMRMaterialDAO_teacherBase();
  updateMaterialWithSeviceURL(material, base, std::move(completion));
}

void LMRMaterialDAO::updateMaterialWithSeviceURL(const LMRMaterialPtr &material, const QString &serviceURL,
                                                 MaterialCompletion completion) {
  const QString base = LMRDAOCompletion::base(serviceURL);
  if (base.isNull() || !material) {
    LMRMaterialDAO_none(completion);
    return;
  }
  LMRMaterialDAO_prepareUpdate(material);
  materialResponseWithRequest(LMRMaterialDAO_request(QStringLiteral("PUT"),
                                                     base + QStringLiteral("/materials/") + material->externalId(), 0,
                                                     material),
                              std::move(completion));
}

void LMRMaterialDAO::updateMaterialRanksFromRankMap(const QVariantMap &rankMap, BoolCompletion completion) {
  const QString base = LMRMaterialDAO_courseBase();
  if (base.isNull()) {
    if (completion) completion(false, nullptr);
    return;
  }
  LMRMaterialDAO_start(LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), LMRMaterialDAO_json(rankMap),
                                                      NSURL::URLWithString(base + QStringLiteral("/materials")), 0),
                       [completion](const Response &response, NSErrorPtr error) {
                         LMRMaterialDAO_version(response);
                         const QString text = LMRTeacherMapping::parseText(response, &error);
                         if (completion) completion(!error && NSString::boolValue(text), error);
                       });
}

void LMRMaterialDAO::materialForExternalId(const QString &externalId, MaterialCompletion completion) {
  const QString base = LMRMaterialDAO_teacherBase();
  if (base.isNull()) {
    LMRMaterialDAO_none(completion);
    return;
  }
  materialResponseWithRequest(LMRMaterialDAO_request(QStringLiteral("GET"),
                                                     base + QStringLiteral("/materials/") + externalId,
                                                     LMRRESTDialogSuppressAll),
                              std::move(completion));
}

void LMRMaterialDAO::teacherMaterialsWithCompletionHandler(Completion<QList<LMRMaterialPtr>> completion) {
  const QString base = LMRMaterialDAO_teacherBase();
  if (base.isNull()) {
    LMRMaterialDAO_none(completion);
    return;
  }
  LMRMaterialDAO_sendForList<LMRMaterial>(
      LMRMaterialDAO_request(QStringLiteral("GET"), base + QStringLiteral("/materials"), LMRRESTDialogSuppressAll),
      false, std::move(completion));
}

void LMRMaterialDAO::feedsForCurrentCourse(Completion<QList<LMRRSSFeedPtr>> completion) {
  const QString base = LMRMaterialDAO_courseBase();
  if (base.isNull()) {
    LMRMaterialDAO_none(completion);
    return;
  }
  LMRMaterialDAO_sendForList<LMRRSSFeed>(
      LMRMaterialDAO_request(QStringLiteral("GET"), base + QStringLiteral("/feeds"), LMRRESTDialogSuppressAll), true,
      std::move(completion));
}

void LMRMaterialDAO::deleteMaterialWithExternalId(const QString &externalId, ErrorCompletion completion) {
  const QString base = LMRMaterialDAO_teacherBase();
  if (base.isNull()) {
    if (completion) completion(nullptr);
    return;
  }
  LMRMaterialDAO_sendForError(LMRMaterialDAO_request(QStringLiteral("DELETE"),
                                                     base + QStringLiteral("/materials/") + externalId,
                                                     LMRRESTDialogSuppressAll),
                              true, std::move(completion));
}

void LMRMaterialDAO::deleteFeedWithExternalId(const QString &externalId, ErrorCompletion completion) {
  const QString base = LMRMaterialDAO_courseBase();
  if (base.isNull()) {
    if (completion) completion(nullptr);
    return;
  }
  LMRMaterialDAO_sendForText(
      LMRMaterialDAO_request(QStringLiteral("DELETE"), base + QStringLiteral("/feeds/") + externalId, 0), false,
      [completion](const QString &, const NSErrorPtr &error) {
        if (completion) completion(error);
      });
}

void LMRMaterialDAO::unassociateMaterialFromCourseUsingMaterialExternalId(const QString &externalId,
                                                                          ErrorCompletion completion) {
  const QString base = LMRMaterialDAO_courseBase();
  if (base.isNull()) {
    if (completion) completion(nullptr);
    return;
  }
  LMRMaterialDAO_sendForError(
      LMRMaterialDAO_request(QStringLiteral("DELETE"), base + QStringLiteral("/materials/") + externalId, 0), true,
      std::move(completion));
}

void LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                                      MaterialCompletion completion) {
  LMRMaterialDAO_associate(LMRMaterialDAO_courseBase(), externalId, rank, std::move(completion));
}

void LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                                      const QString &serviceURL,
                                                                      MaterialCompletion completion) {
  LMRMaterialDAO_associate(LMRDAOCompletion::base(serviceURL), externalId, rank, std::move(completion));
}

void LMRMaterialDAO::previewForURL(const QString &pageURL, Completion<LMRURLPreviewPtr> completion) {
  // The server reads the page URL escaped twice.
  QString escaped = NSString::stringByAddingPercentEscapesUsingEncoding(pageURL, NSASCIIStringEncoding);
  if (escaped.isNull()) escaped = pageURL;
  const QVariantMap body{{QStringLiteral("pageUrl"), LMR::urlEncodedString(escaped)}};
  const auto scan = LMRQXSession::sharedInstance()->bootstrapUrls()->scan();
  LMRMaterialDAO_start(LMRRESTRequest::requestForVerb(scan ? scan->verb() : QString(), LMRMaterialDAO_json(body),
                                                      scan ? scan->URL() : NSURL(), 0),
                       [completion](const Response &response, const NSErrorPtr &transportError) {
                         NSErrorPtr error = LMRTeacherMapping::outcome(response, transportError);
                         QVariant json;
                         if (!error)
                           json = NSJSONSerialization::JSONObjectWithData(
                               response ? response->bodyData() : QByteArray(), 0, &error);
                         // A list read as one preview would be a preview of nothing.
                         if (!error && json.typeId() != QMetaType::QVariantMap)
                           error = LMRTeacherMapping::unusableAnswer(
                               response, QStringLiteral("The link preview answer is not an object"));
                         if (!completion) return;
                         if (error)
                           completion(nullptr, error);
                         else
                           completion(LMRTeacherMapping::object<LMRURLPreview>(json), nullptr);
                       });
}

void LMRMaterialDAO::provisionSignedUploadURLForCourseServiceURL(const QString &serviceURL, TextCompletion completion) {
  const QString given = LMRDAOCompletion::base(serviceURL);
  LMRMaterialDAO_provision(given.isNull() ? LMRMaterialDAO_courseBase() : given, std::move(completion));
}

void LMRMaterialDAO::provisionSignedUploadURLForCurrentCourse(TextCompletion completion) {
  provisionSignedUploadURLForCourseServiceURL(LMRMaterialDAO_courseBase(), std::move(completion));
}

void LMRMaterialDAO::provisionSignedUploadURLForCourseMaterial(const LMRMaterialPtr &material,
                                                               TextCompletion completion) {
  provisionSignedUploadURLForCourseServiceURL(material ? material->serviceUrl() : QString(), std::move(completion));
}

void LMRMaterialDAO::provisionSignedUploadURLForTeacher(TextCompletion completion) {
  LMRMaterialDAO_provision(LMRMaterialDAO_teacherBase(), std::move(completion));
}

LMRRESTRequestPtr LMRMaterialDAO::RESTRequestFromUploadMaterialRequest(const LMRUploadMaterialRequestPtr &request) {
  if (!request) return nullptr;
  const QString boundary = LMRUtils::formBoundaryForPostBody();
  const QVariantMap headers{
      {QStringLiteral("Content-Type"), LMRUploadMaterialRequest::multipartContentTypeWithBoundary(boundary)}};
  return LMRRESTRequest::requestForVerb(QStringLiteral("POST"), request->multipartBodyWithBoundary(boundary),
                                        request->signedUploadURL(), headers, 0, 300);
}

void LMRMaterialDAO::materialResponseWithRequest(const LMRRESTRequestPtr &request, MaterialCompletion completion) {
  if (!request) {
    LMRMaterialDAO_none(completion);
    return;
  }
  LMRMaterialDAO_start(request, [completion](const Response &response, NSErrorPtr error) {
    LMRMaterialDAO_version(response);
    const QVariant parsed = LMRTeacherMapping::parse(response, &error);
    if (!completion) return;
    if (error) {
      completion(nullptr, error);
      return;
    }
    if (parsed.typeId() == QMetaType::QVariantList) {
      completion(nullptr, LMRTeacherMapping::unusableAnswer(response, kUnableToAddNewMaterial));
      return;
    }
    completion(LMRTeacherMapping::object<LMRMaterial>(parsed), nullptr);
  });
}

void LMRMaterialDAO::serachStore(const QString &searchText, SearchCompletion completion) {
  // A space goes as "+", everything but letters, digits and "-._~" escaped.
  LMRMaterialDAO_search(QStringLiteral("?term=") + LMR::urlEncodedString(searchText) + QStringLiteral("&count=3"),
                        std::move(completion));
}

void LMRMaterialDAO::seeAllStoreItemsForSearchString(const QString &searchText, const QString &bubbleType,
                                                     SearchCompletion completion) {
  LMRMaterialDAO_search(QStringLiteral("?term=") + LMR::urlEncodedString(searchText) +
                            QStringLiteral("&count=50&bubbles=") + LMR::urlEncodedString(bubbleType),
                        std::move(completion));
}

void LMRMaterialDAO::makeStoreRequestWithProperties(const KSURLRequestProperties &properties,
                                                    SearchCompletion completion) {
  auto search = std::make_shared<LMRMaterialDAO_Search>();
  search->completion = std::move(completion);
  auto request = std::make_shared<KSURLConnectionRequest>(properties);
  const bool started =
      request->startWithConnectionResponseBlock([search](const Response &response, const NSErrorPtr &error) {
        LMRMaterialDAO_searchAnswered(search, response, error);
      });
  // No search URL (the bag has no "searchApi"): the request never goes out; still answered later,
  // on the main queue.
  if (!started)
    LMRMaterialDAO_finishSearch(
        search, nullptr,
        NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadURL,
                                 {{NSLocalizedDescriptionKey, QStringLiteral("The store search has no URL")}}));
}

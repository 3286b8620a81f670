#pragma once
// The material-level calls of the teacher web API: web-link and feed materials, updates, ranks,
// fetches, deletes, adding a library material to the open course and taking it off again, the
// teacher's library, link previews, signed upload URLs and the in-memory upload request; and the
// media store's search with its item lookups. Class-level only, no state; every call completes
// once, on the main queue. A call whose base is missing (no open course with a service URL, no
// teacher location) completes at once, on the caller's thread, with nothing and sends nothing.

#include "EDStoreSearchMaterialResults.h"
#include "LMRMaterial.h"
#include "LMRRSSFeed.h"
#include "LMRURLPreview.h"
#include "LMRUploadMaterialRequest.h"

#include "Foundation/NSError.h"
#include "Network/LMRRESTRequest.h"
#include "Store/KSURLRequestProperties.h"

#include <QVariantMap>

#include <functional>

class LMRMaterialDAO {
public:
  LMRMaterialDAO() = delete;

  template <class T> using Completion = std::function<void(const T &, const NSErrorPtr &)>;
  using ErrorCompletion = std::function<void(const NSErrorPtr &)>;
  using BoolCompletion = std::function<void(bool, const NSErrorPtr &)>;
  using MaterialCompletion = Completion<LMRMaterialPtr>;
  using TextCompletion = Completion<QString>;
  using SearchCompletion = Completion<EDStoreSearchMaterialResultsPtr>;

  // The description of a material answer that is a list.
  static const QString kUnableToAddNewMaterial;

  // A web link (or store item) from its preview: rank -1 in the teacher's library; in the open
  // course one below its lowest material rank, with level "course".
  static void createAndAddMaterialToTeacherFromURL(const LMRURLPreviewPtr &preview, const QString &description,
                                                   MaterialCompletion completion);
  static void createAndAddMaterialToCourseFromURL(const LMRURLPreviewPtr &preview, const QString &description,
                                                  MaterialCompletion completion);
  // Subscribes the open course to the preview's final URL.
  static void createAndAddFeedMaterialToCourseFromURL(const LMRURLPreviewPtr &preview,
                                                      Completion<LMRRSSFeedPtr> completion);
  // To the course for a contributor of the open course, else to the teacher's library. A feed
  // material goes without its thumbnail; the modify date never goes.
  static void updateMaterial(const LMRMaterialPtr &material, MaterialCompletion completion);
  static void updateMaterialWithSeviceURL(const LMRMaterialPtr &material, const QString &serviceURL,
                                          MaterialCompletion completion);
  // {"courseId", "rankMap"}; the answer's text read as a boolean.
  static void updateMaterialRanksFromRankMap(const QVariantMap &rankMap, BoolCompletion completion);
  static void materialForExternalId(const QString &externalId, MaterialCompletion completion);
  static void teacherMaterialsWithCompletionHandler(Completion<QList<LMRMaterialPtr>> completion);
  static void feedsForCurrentCourse(Completion<QList<LMRRSSFeedPtr>> completion);
  static void deleteMaterialWithExternalId(const QString &externalId, ErrorCompletion completion);
  static void deleteFeedWithExternalId(const QString &externalId, ErrorCompletion completion);
  static void unassociateMaterialFromCourseUsingMaterialExternalId(const QString &externalId,
                                                                   ErrorCompletion completion);
  static void associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                               MaterialCompletion completion);
  static void associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                               const QString &serviceURL,
                                                               MaterialCompletion completion);
  // Through the bootstrap "scan" operation. A failing status is an error whatever the body.
  static void previewForURL(const QString &pageURL, Completion<LMRURLPreviewPtr> completion);

  // The signed upload URL, as text. An empty course URL means the open course's.
  static void provisionSignedUploadURLForCourseServiceURL(const QString &serviceURL, TextCompletion completion);
  static void provisionSignedUploadURLForCurrentCourse(TextCompletion completion);
  static void provisionSignedUploadURLForCourseMaterial(const LMRMaterialPtr &material, TextCompletion completion);
  static void provisionSignedUploadURLForTeacher(TextCompletion completion);
  // The POST of the job's in-memory multipart body to its signed URL (300 s), not started. The
  // store transport's credential scope keeps the session cookies off the upload host.
  static LMRRESTRequestPtr RESTRequestFromUploadMaterialRequest(const LMRUploadMaterialRequestPtr &request);
  // Starts the request and reads its answer as one material; a list answer is an error.
  static void materialResponseWithRequest(const LMRRESTRequestPtr &request, MaterialCompletion completion);

  // The store's search: three hits of each kind, or fifty of one kind; every bubble's identifiers
  // are looked up, bubbles whose lookup found nothing (or failed) are left out.
  static void serachStore(const QString &searchText, SearchCompletion completion);
  static void seeAllStoreItemsForSearchString(const QString &searchText, const QString &bubbleType,
                                              SearchCompletion completion);
  static void makeStoreRequestWithProperties(const KSURLRequestProperties &properties, SearchCompletion completion);
};

#pragma once
// Material operations for the teacher screens, over the material DAO: the teacher's library,
// materials made from link previews, attaching materials to the open course and taking them off in
// batches, library deletes, metadata updates, the course's material order, signed upload URLs and
// the store search. Writes to the open course end with a re-fetch of it (the session's current
// course, its cache and the student-side copy follow the server), also when they failed; the
// write's own outcome is what the caller gets. No state: make one per call.

#include "LMRCourse.h"
#include "LMRMaterialDAO.h"

class LMRMaterialService {
public:
  template <class T> using Completion = LMRMaterialDAO::Completion<T>;
  using ErrorCompletion = LMRMaterialDAO::ErrorCompletion;
  using BoolCompletion = LMRMaterialDAO::BoolCompletion;
  using MaterialCompletion = LMRMaterialDAO::MaterialCompletion;
  using MaterialsCompletion = Completion<QList<LMRMaterialPtr>>;
  using TextCompletion = LMRMaterialDAO::TextCompletion;
  using SearchCompletion = LMRMaterialDAO::SearchCompletion;

  // Newest first.
  void materialsForTeacherWithCompletion(MaterialsCompletion completion);
  // The library's images (media type "image" in any case), by name.
  void imageMaterialsForTeacherWithCompletion(MaterialsCompletion completion);
  void materialForExternalId(const QString &externalId, MaterialCompletion completion);
  void feedsForCurrentCourse(Completion<QList<LMRRSSFeedPtr>> completion);
  void previewForURL(const QString &pageURL, Completion<LMRURLPreviewPtr> completion);

  // A web link gets the preview's title, author and URL in a second write. A 409 gives the
  // material the course already has, with the error.
  void createAndAddMaterialToCourseFromURL(const LMRURLPreviewPtr &preview, const QString &description,
                                           MaterialCompletion completion);
  void createAndAddMaterialToTeacherFromURL(const LMRURLPreviewPtr &preview, const QString &description,
                                            MaterialCompletion completion);
  void createAndAddFeedMaterialToCourseFromURL(const LMRURLPreviewPtr &preview, Completion<LMRRSSFeedPtr> completion);

  void associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                        MaterialCompletion completion);
  void associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                        const QString &serviceURL, MaterialCompletion completion);
  // Ranks below the course's lowest (from -1 without one), in list order; all sent at once. One
  // completion after every answer and the re-fetch: the materials added, in list order, and the
  // first error.
  void associateMaterialsToCourse(const QList<LMRMaterialPtr> &materials, MaterialsCompletion completion);
  // One at a time; a failure does not stop the rest. The first error, after the re-fetch.
  void unassociateMaterialsFromCourse(const QList<LMRMaterialPtr> &materials, ErrorCompletion completion);
  void deleteMaterialWithExternalId(const QString &externalId, ErrorCompletion completion);
  void deleteFeedWithExternalId(const QString &externalId, ErrorCompletion completion);
  // Library materials, one at a time; the first error; no re-fetch.
  void deleteMaterials(const QList<LMRMaterialPtr> &materials, ErrorCompletion completion);

  void updateMaterial(const LMRMaterialPtr &material, MaterialCompletion completion);
  void updateMaterialWithCourseSeviceURL(const LMRMaterialPtr &material, const QString &serviceURL,
                                         MaterialCompletion completion);
  void updateMaterialWithTeacherSeviceURL(const LMRMaterialPtr &material, const QString &serviceURL,
                                          MaterialCompletion completion);
  // The open course's materials by rank. An answer of NO is an error too.
  void updateCourseMaterialRanks(BoolCompletion completion);

  void provisionSignedUploadURLForTeacher(TextCompletion completion);
  void provisionSignedUploadURLForCourse(TextCompletion completion);
  void serachStore(const QString &searchText, SearchCompletion completion);
  void seeAllStoreItemsForSearchString(const QString &searchText, const QString &bubbleType,
                                       SearchCompletion completion);

  // The body of the course's material order: {"courseId", "rankMap": {externalId: rank}}.
  static QVariantMap rankMapForCourse(const LMRCourse &course);

private:
  // One DAO request of a sequential batch, reporting its error.
  using Step = std::function<void(const QString &externalId, ErrorCompletion done)>;
  static void runSequentially(const QList<LMRMaterialPtr> &materials, Step step,
                              std::function<void(const NSErrorPtr &)> finished);
  // Runs `then` after a re-fetch of the open course, whatever it brought.
  static void afterRefetch(std::function<void()> then);
};

#pragma once
// Course operations for the teacher screens: each makes one course call (a few two) and keeps the
// teacher session's current course and course list, the full-course cache and the student-side
// copy of the course in step with the server. Writes that change the open course end with a
// re-fetch of it, also when they failed. No state: make one per call.

#include "LMRCourseDAO.h"

class LMRCourseService {
public:
  template <class T> using Completion = LMRCourseDAO::Completion<T>;
  using ErrorCompletion = LMRCourseDAO::ErrorCompletion;
  using CourseCompletion = std::function<void(const LMRCoursePtr &course)>;
  using ListCompletion = std::function<void(const std::optional<QList<LMRLiteCoursePtr>> &courses)>;
  using ErrorsCompletion = std::function<void(const QList<NSErrorPtr> &errors)>;
  // Outcomes of a publish request.
  enum PublishOutcome : NSInteger {
    PublishNoStoreAccount = 0,
    PublishTeacherUnaffiliated = 1,
    PublishFailed = 2,
    PublishSucceeded = 3,
  };
  using PublishCompletion = std::function<void(bool published, NSInteger outcome)>;

  // The open course fetched whole (no version sent); on success it becomes the current course, is
  // cached and its student-side copy refreshed. Nothing from the server: the course held before.
  void refetchCurrentFullCourse(CourseCompletion completion);
  // Cached under the entry's id; the current course stays. On the main queue.
  void fetchFullCourseFromLiteCourse(const LMRLiteCoursePtr &course, Completion<LMRCoursePtr> completion);
  // On success the session's course list; none on failure (the error is dropped).
  void fetchLiteCoursesWithCompletion(ListCompletion completion);
  // All at once; one completion after the course list was fetched again, with the errors.
  // An empty list completes at once with none.
  void deleteCourses(const QList<LMRLiteCoursePtr> &courses, bool deleteMaterials, ErrorsCompletion completion);
  void deleteCourse(const LMRLiteCoursePtr &course, bool deleteMaterials, ErrorCompletion completion);
  void duplicateCourse(const LMRCourseDuplicateRequestPtr &request, Completion<LMRLiteCoursePtr> completion);
  // The description goes wrapped in "<div>…</div>".
  void createCourse(const LMRCreateCourseRequestPtr &request, Completion<LMRLiteCoursePtr> completion);
  // (re-fetched course, the update's error), on the main queue.
  void updateCourse(const LMRCoursePtr &course, Completion<LMRCoursePtr> completion);
  void publishCourse(const LMRLiteCoursePtr &course, PublishCompletion completion);
  void updateOutline(const LMRUpdateOutlinePtr &outline, const QString &outlineNumberFormat,
                     Completion<LMRUpdateOutlinePtr> completion);
  void createPost(const LMRPostPtr &post, Completion<LMRPostPtr> completion);
  void updatePost(const LMRPostPtr &post, Completion<LMRPostPtr> completion);
  void deletePost(const LMRPostPtr &post, ErrorCompletion completion);
  void updatePostOrder(const QList<LMRReorderedPostPtr> &posts, Completion<QList<LMRPostPtr>> completion);
  void addContributor(const LMRUpdateContributorPtr &contributor, Completion<LMRCourseTeacherPtr> completion);
  void deleteContributor(const LMRCourseTeacherPtr &contributor, ErrorCompletion completion);
  void leaveContributedCourse(const LMRCourseTeacherPtr &teacher, ErrorCompletion completion);
  void leaveContributedCourse(const LMRLiteCoursePtr &course, const LMRCourseTeacherPtr &contributor,
                              ErrorCompletion completion);
  // Answers at once; on success the re-fetched course gets the new code.
  void generateNewEnrollmentCode(Completion<LMRNewEnrollmentCodePtr> completion);
  void updateAllowEnrollment(const LMRAllowEnrollmentPtr &allow, Completion<LMRAllowEnrollmentPtr> completion);
  void updateAutoApproveEnrollment(const LMRAutoApproveEnrollmentPtr &autoApprove,
                                   Completion<LMRAutoApproveEnrollmentPtr> completion);
  void getStudentRoster(Completion<QList<LMRStudentPtr>> completion);
  void updateEnrollmentForRoster(const LMRUpdateRosterPtr &roster, Completion<QList<LMRStudentPtr>> completion);

  // The outcome of a publish answer.
  static NSInteger publishOutcome(bool published, const NSErrorPtr &error);

private:
  // Runs `then` after a re-fetch of the open course, whatever it brought.
  static void afterRefetch(std::function<void(const LMRCoursePtr &)> then);
};

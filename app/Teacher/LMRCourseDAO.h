#pragma once
// The course-level calls of the teacher web API: the course list, the full course with its
// version check, creating, duplicating, updating, publishing and deleting a course, the outline,
// posts and their order, contributors, enrollment settings and the roster. Class-level only, no
// state; each call makes one teacher request and completes once, on the main queue. A course
// without a service URL (or a session without a teacher location) completes at once, on the
// caller's thread, with nothing and sends nothing.

#include "LMRAllowEnrollment.h"
#include "LMRAutoApproveEnrollment.h"
#include "LMRCourse.h"
#include "LMRCourseDuplicateRequest.h"
#include "LMRCourseTeacher.h"
#include "LMRCreateCourseRequest.h"
#include "LMRLiteCourse.h"
#include "LMRNewEnrollmentCode.h"
#include "LMRPost.h"
#include "LMRReorderedPost.h"
#include "LMRStudent.h"
#include "LMRUpdateContributor.h"
#include "LMRUpdateCourseRequest.h"
#include "LMRUpdateOutline.h"
#include "LMRUpdateRoster.h"

#include "Foundation/NSError.h"

#include <functional>

class LMRCourseDAO {
public:
  LMRCourseDAO() = delete;

  template <class T> using Completion = std::function<void(const T &, const NSErrorPtr &)>;
  using ErrorCompletion = std::function<void(const NSErrorPtr &)>;
  using BoolCompletion = std::function<void(bool, const NSErrorPtr &)>;

  static void fetchLiteCoursesForTeacherWithCompletion(Completion<QList<LMRLiteCoursePtr>> completion);
  static void fetchFullCourseWithLiteCourse(const LMRLiteCoursePtr &course, Completion<LMRCoursePtr> completion);
  static void fetchFullCourseWithServiceURL(const QString &serviceURL, Completion<LMRCoursePtr> completion);
  // A 304 gives the cached course of that id (without an id the session's current course).
  static void fetchFullCourseWithServiceURL(const QString &serviceURL, const QString &courseID,
                                            Completion<LMRCoursePtr> completion);
  // Through the bootstrap "createCourse" operation; a success first syncs the server course list.
  static void createCourse(const LMRCreateCourseRequestPtr &request, Completion<LMRLiteCoursePtr> completion);
  static void duplicateCourse(const LMRCourseDuplicateRequestPtr &request, Completion<LMRLiteCoursePtr> completion);
  static void genericCreateCourse(const LMRModelObjectPtr &request, Completion<LMRLiteCoursePtr> completion);
  static void updateCourse(const LMRUpdateCourseRequestPtr &request, Completion<LMRCoursePtr> completion);
  static void publishCourse(const LMRLiteCoursePtr &course, BoolCompletion completion);
  // A contributor leaves the course instead (whatever `deleteMaterials` says).
  static void deleteCourse(const LMRLiteCoursePtr &course, bool deleteMaterials, ErrorCompletion completion);
  static void updateOutline(const LMRUpdateOutlinePtr &outline, const LMRLiteCoursePtr &course,
                            Completion<LMRUpdateOutlinePtr> completion);
  static void createPost(const LMRPostPtr &post, const LMRLiteCoursePtr &course, Completion<LMRPostPtr> completion);
  static void updatePost(const LMRPostPtr &post, const LMRLiteCoursePtr &course, Completion<LMRPostPtr> completion);
  static void deletePost(const LMRPostPtr &post, const LMRLiteCoursePtr &course, ErrorCompletion completion);
  // The posts of an array answer, in order; empty for any other answer.
  static void updatePostsOrder(const QList<LMRReorderedPostPtr> &posts, const LMRLiteCoursePtr &course,
                               Completion<QList<LMRPostPtr>> completion);
  static void addContributor(const LMRUpdateContributorPtr &contributor, const LMRLiteCoursePtr &course,
                             Completion<LMRCourseTeacherPtr> completion);
  static void deleteContributor(const LMRCourseTeacherPtr &contributor, const LMRLiteCoursePtr &course,
                                ErrorCompletion completion);
  static void leaveContributedCourse(const LMRCourseTeacherPtr &teacher, const LMRLiteCoursePtr &course,
                                     ErrorCompletion completion);
  static void generateNewEnrollmentCodeForCourse(const LMRLiteCoursePtr &course,
                                                 Completion<LMRNewEnrollmentCodePtr> completion);
  // The body comes back with `value` set to the answer's integer (0 without one).
  static void updateAllowEnrollment(const LMRAllowEnrollmentPtr &allow, const LMRLiteCoursePtr &course,
                                    Completion<LMRAllowEnrollmentPtr> completion);
  static void updateAutoApproveEnrollment(const LMRAutoApproveEnrollmentPtr &autoApprove,
                                          const LMRLiteCoursePtr &course,
                                          Completion<LMRAutoApproveEnrollmentPtr> completion);
  static void getRosterForCourse(const LMRLiteCoursePtr &course, Completion<QList<LMRStudentPtr>> completion);
  // The answer's students (one for an object answer); empty for an empty answer.
  static void updateEnrollmentForRoster(const LMRUpdateRosterPtr &roster, const LMRLiteCoursePtr &course,
                                        Completion<QList<LMRStudentPtr>> completion);
};

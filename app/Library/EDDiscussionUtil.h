#pragma once
// What the discussion feature shares: the service URLs from the store bag's templates, the body of
// a new discussion, author roles, writing answers into the course store, and the current user.

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class EDDiscussion;
class EDDiscussionReply;
class EDDiscussionResponse;
class EDReplyResponse;
class UIImage;

enum EDDiscussionUserRole : qint32 {
  EDDiscussionUserRoleUnknown = 0,
  EDDiscussionUserRoleStudent = 1,
  EDDiscussionUserRoleOwner = 2,
  EDDiscussionUserRoleEditor = 3,
};

// The URL with its first "QXStudent" made "QXTeacher"; unchanged without one.
namespace ED {
NSURL URLByReplacingQXStudentWithQXTeacher(const NSURL &url);
}

class EDDiscussionUtil {
public:
  EDDiscussionUtil() = delete;

  // Each answers nil when the bag holds no template, an identifier or host is refused, or the text
  // does not form a URL. Identifiers are percent-encoded.
  static NSURL URLForDiscussionsWithCourseID(const QString &courseID, const QString &hostname, bool isTeacher);
  // An empty post ID leaves an empty path segment.
  static NSURL URLForDiscussionsWithCourseID(const QString &courseID, const QString &hostname, const QString &postID,
                                             bool isTeacher);
  static NSURL URLForDiscussionWithCourseID(const QString &courseID, const QString &hostname, bool isTeacher);
  // Nil for an empty post ID.
  static NSURL URLForDiscussionWithCourseID(const QString &courseID, const QString &hostname, const QString &postID,
                                            bool isTeacher);
  static NSURL URLForRepliesWithCourseID(const QString &courseID, const QString &hostname, const QString &discussionID,
                                         bool isTeacher);
  static NSURL URLForDiscussionStatusWithCourseID(const QString &courseID, const QString &hostname, bool isTeacher);
  static NSURL URLForFollowedDiscussionsWithCourseID(const QString &courseID, const QString &hostname, bool isTeacher);
  static NSURL URLForFollowedPostsWithCourseID(const QString &courseID, const QString &hostname, bool isTeacher);
  static NSURL URLForFollowDiscussionWithDiscussionID(const QString &discussionID, const QString &courseID,
                                                      const QString &hostname, bool isTeacher);
  static NSURL URLForUnfollowDiscussionWithDiscussionID(const QString &discussionID, const QString &courseID,
                                                        const QString &hostname, bool isTeacher);
  static NSURL URLForFollowPostWithPostID(const QString &postID, const QString &courseID, const QString &hostname,
                                          bool isTeacher);
  static NSURL URLForUnfollowPostWithPostID(const QString &postID, const QString &courseID, const QString &hostname,
                                            bool isTeacher);
  static NSURL URLForDiscussionUpdateWithDiscussionID(const QString &discussionID, const QString &courseID,
                                                      const QString &hostname, bool isTeacher);
  static NSURL URLForReplyUpdateWithReplyID(const QString &replyID, const QString &discussionID,
                                            const QString &courseID, const QString &hostname, bool isTeacher);

  // "courseId" and "title" always; "body" and "postId" when non-empty.
  static QVariantMap discussionCreateJSONBodyWithCourseID(const QString &courseID, const QString &title,
                                                          const QString &body, const QString &postID);

  static qint32 userRoleForServerResponseString(const QVariant &role);
  // The week section key: year of the week-based year times 1000 plus the week; "0" before 2000.
  static QString weekIdentifierForDate(const NSDate &date);

  // Write one answer into the context and return its row, or nil with nothing written; neither
  // saves. The author's avatar is downloaded here, blocking (at most 30 s), when it is new.
  static std::shared_ptr<EDDiscussion> syncDiscussionResponse(const std::shared_ptr<EDDiscussionResponse> &response,
                                                              const NSManagedObjectContextPtr &moc);
  static std::shared_ptr<EDDiscussionReply>
  syncDiscussionReplyResponse(const std::shared_ptr<EDReplyResponse> &response, const NSManagedObjectContextPtr &moc,
                              const QString &discussionID);
  // Each answer of a list as the calls above write it, the rows the list names read together first
  // (one fetch a kind, not one a row); stops before the next answer once `cancelled` says so.
  static void syncDiscussionResponses(const std::vector<std::shared_ptr<EDDiscussionResponse>> &responses,
                                      const NSManagedObjectContextPtr &moc,
                                      const std::function<bool()> &cancelled = {});
  static void syncDiscussionReplyResponses(const std::vector<std::shared_ptr<EDReplyResponse>> &responses,
                                           const NSManagedObjectContextPtr &moc, const QString &discussionID,
                                           const std::function<bool()> &cancelled = {});

  // The signed-in teacher's friendly name, else the signed-in student's discussion name, else nil.
  static QString currentUserDisplayName();
  // The current user's avatar, 28 by 28 points: the teacher's picture, else the signed-in student's
  // stored one, else "placeholder_profile_sq". The block may run before this returns or later.
  static void currentUserAvatarWithCompletion(const std::function<void(const std::shared_ptr<UIImage> &)> &completion);
  // YES when teacher features are on and the course's enrolment state says the user teaches it.
  static bool currentUserTeachesCourseWithID(const QString &courseID);

  // The failure alerts of the compose screens, shown on the main queue.
  static void presentDiscussionCreateFailAlert();
  static void presentReplyCreateFailAlert();
};

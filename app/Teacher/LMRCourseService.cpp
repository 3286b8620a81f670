#include "LMRCourseService.h"

#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRServerErrorResponse.h"
#include "Network/LMRStackableJSONCache.h"
#include "Network/LMRTeacherSessionData.h"

#include <memory>

namespace {

std::shared_ptr<LMRTeacherSessionData> LMRCourseService_data() {
  return LMRQXSession::sharedInstance()->teacherSessionData();
}

LMRLiteCoursePtr LMRCourseService_lite() { return LMRCourseService_data()->currentLiteCourse(); }

} // namespace

void LMRCourseService::refetchCurrentFullCourse(CourseCompletion completion) {
  const auto data = LMRCourseService_data();
  const QString url = data->serviceURLForCurrentFullCourse();
  // No open course on the server's side (e.g. after leaving it): nothing to fetch.
  if (url.trimmed().isEmpty()) {
    if (completion) completion(nullptr);
    return;
  }
  const LMRCoursePtr before = data->currentFullCourse();
  if (before) before->setVersionValue(QString());
  LMRCourseDAO::fetchFullCourseWithServiceURL(url, [before, completion](const LMRCoursePtr &course,
                                                                        const NSErrorPtr &error) {
    if (error) {
      if (completion) completion(nullptr);
      return;
    }
    if (!course) {
      if (completion) completion(before);
      return;
    }
    LMRCourseService_data()->setCurrentFullCourse(course);
    LMRStackableJSONCache::sharedInstance()->setFullCourse(course, course->externalId());
    EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(course->externalId());
    if (completion) completion(course);
  });
}

void LMRCourseService::afterRefetch(std::function<void(const LMRCoursePtr &)> then) {
  LMRCourseService().refetchCurrentFullCourse(std::move(then));
}

void LMRCourseService::fetchFullCourseFromLiteCourse(const LMRLiteCoursePtr &lite,
                                                     Completion<LMRCoursePtr> completion) {
  LMRCourseDAO::fetchFullCourseWithLiteCourse(lite, [lite, completion](const LMRCoursePtr &course,
                                                                       const NSErrorPtr &error) {
    if (!error && course && lite) LMRStackableJSONCache::sharedInstance()->setFullCourse(course, lite->id());
    dispatch_async(dispatch_get_main_queue(), [completion, course, error] {
      if (completion) completion(course, error);
    });
  });
}

void LMRCourseService::fetchLiteCoursesWithCompletion(ListCompletion completion) {
  LMRCourseDAO::fetchLiteCoursesForTeacherWithCompletion(
      [completion](const QList<LMRLiteCoursePtr> &courses, const NSErrorPtr &error) {
        if (error) {
          if (completion) completion(std::nullopt);
          return;
        }
        LMRCourseService_data()->setCurrentLiteCourses(courses);
        if (completion) completion(courses);
      });
}

void LMRCourseService::deleteCourses(const QList<LMRLiteCoursePtr> &courses, bool deleteMaterials,
                                     ErrorsCompletion completion) {
  if (courses.isEmpty()) {
    if (completion) completion({});
    return;
  }
  // Touched only from the deletes' completions, which all run on the main queue.
  struct Pending {
    qsizetype waiting = 0;
    QList<NSErrorPtr> errors;
  };
  auto pending = std::make_shared<Pending>();
  pending->waiting = courses.size();
  for (const auto &course : courses)
    deleteCourse(course, deleteMaterials, [pending, completion](const NSErrorPtr &error) {
      if (error) pending->errors.append(error);
      if (--pending->waiting > 0) return;
      LMRCourseService().fetchLiteCoursesWithCompletion(
          [pending, completion](const std::optional<QList<LMRLiteCoursePtr>> &) {
            if (completion) completion(pending->errors);
          });
    });
}

void LMRCourseService::deleteCourse(const LMRLiteCoursePtr &course, bool deleteMaterials,
                                    ErrorCompletion completion) {
  LMRCourseDAO::deleteCourse(course, deleteMaterials, std::move(completion));
}

void LMRCourseService::duplicateCourse(const LMRCourseDuplicateRequestPtr &request,
                                       Completion<LMRLiteCoursePtr> completion) {
  LMRCourseDAO::duplicateCourse(request, [completion](const LMRLiteCoursePtr &course, const NSErrorPtr &error) {
    if (!error && course) LMRCourseService_data()->addLiteCourseToCurrentLiteCourses(course);
    if (completion) completion(course, error);
  });
}

void LMRCourseService::createCourse(const LMRCreateCourseRequestPtr &request,
                                    Completion<LMRLiteCoursePtr> completion) {
  if (request) request->setDescriptionBody(QStringLiteral("<div>%1</div>").arg(request->descriptionBody()));
  LMRCourseDAO::createCourse(request, std::move(completion));
}

void LMRCourseService::updateCourse(const LMRCoursePtr &course, Completion<LMRCoursePtr> completion) {
  LMRLiteCoursePtr lite = LMRCourseService_lite();
  if (!lite) lite = LMRQXSession::liteCourseFromFullCourse(course);
  if (course && !course->subCategory().isValid()) course->setSubCategory(0);
  const auto request = LMRUpdateCourseRequest::initWithCourse(course, lite ? lite->serviceUrl() : QString());
  LMRCourseDAO::updateCourse(request, [completion](const LMRCoursePtr &, const NSErrorPtr &error) {
    afterRefetch([completion, error](const LMRCoursePtr &refetched) {
      dispatch_async(dispatch_get_main_queue(), [completion, refetched, error] {
        if (completion) completion(refetched, error);
      });
    });
  });
}

NSInteger LMRCourseService::publishOutcome(bool published, const NSErrorPtr &error) {
  if (error && error->userInfo().contains(kLMRServerResponseDataKey)) {
    const auto record = LMRServerErrorResponse::firstFromValue(error->userInfo().value(kLMRServerResponseDataKey));
    const QString code = record ? record->errorCode().toUpper().trimmed() : QString();
    if (code == QLatin1String("CRS_MARK_FAIL_NO_STORE_ACCT")) return PublishNoStoreAccount;
    if (code == QLatin1String("CRS_MARK_FAIL_TCHR_UNAFFIL")) return PublishTeacherUnaffiliated;
  }
  return published ? PublishSucceeded : PublishFailed;
}

void LMRCourseService::publishCourse(const LMRLiteCoursePtr &course, PublishCompletion completion) {
  LMRCourseDAO::publishCourse(course, [completion](bool published, const NSErrorPtr &error) {
    if (completion) completion(published, publishOutcome(published, error));
  });
}

void LMRCourseService::updateOutline(const LMRUpdateOutlinePtr &outline, const QString &outlineNumberFormat,
                                     Completion<LMRUpdateOutlinePtr> completion) {
  LMRCourseDAO::updateOutline(
      outline, LMRCourseService_lite(),
      [outlineNumberFormat, completion](const LMRUpdateOutlinePtr &answer, const NSErrorPtr &error) {
        if (error) {
          if (completion) completion(nullptr, error);
          return;
        }
        const auto current = LMRQXSession::currentCourse();
        const LMRCoursePtr copy = current ? current->copy() : std::make_shared<LMRCourse>();
        copy->setOutlineNumberFormat(outlineNumberFormat);
        QList<LMRTopicPtr> topics;
        for (const auto &topic : answer ? answer->topics() : QList<LMRTopicPtr>())
          if (!topic->externalId().isEmpty()) {
            auto id = std::make_shared<LMRTopic>();
            id->setExternalId(topic->externalId());
            topics.append(id);
          }
        copy->setTopics(topics);
        LMRCourseService().updateCourse(copy, [answer, completion](const LMRCoursePtr &, const NSErrorPtr &failure) {
          if (failure) {
            if (completion) completion(nullptr, failure);
            return;
          }
          afterRefetch([answer, completion](const LMRCoursePtr &) {
            dispatch_async(dispatch_get_main_queue(), [answer, completion] {
              if (completion) completion(answer, nullptr);
            });
          });
        });
      });
}

void LMRCourseService::createPost(const LMRPostPtr &post, Completion<LMRPostPtr> completion) {
  LMRCourseDAO::createPost(post, LMRCourseService_lite(), std::move(completion));
}

void LMRCourseService::updatePost(const LMRPostPtr &post, Completion<LMRPostPtr> completion) {
  LMRCourseDAO::updatePost(post, LMRCourseService_lite(), std::move(completion));
}

void LMRCourseService::deletePost(const LMRPostPtr &post, ErrorCompletion completion) {
  LMRCourseDAO::deletePost(post, LMRCourseService_lite(), std::move(completion));
}

void LMRCourseService::updatePostOrder(const QList<LMRReorderedPostPtr> &posts,
                                       Completion<QList<LMRPostPtr>> completion) {
  LMRCourseDAO::updatePostsOrder(posts, LMRCourseService_lite(), std::move(completion));
}

void LMRCourseService::addContributor(const LMRUpdateContributorPtr &contributor,
                                      Completion<LMRCourseTeacherPtr> completion) {
  LMRCourseDAO::addContributor(contributor, LMRCourseService_lite(),
                               [completion](const LMRCourseTeacherPtr &teacher, const NSErrorPtr &error) {
                                 afterRefetch([completion, teacher, error](const LMRCoursePtr &) {
                                   if (completion) completion(teacher, error);
                                 });
                               });
}

void LMRCourseService::deleteContributor(const LMRCourseTeacherPtr &contributor, ErrorCompletion completion) {
  LMRCourseDAO::deleteContributor(contributor, LMRCourseService_lite(), [completion](const NSErrorPtr &error) {
    afterRefetch([completion, error](const LMRCoursePtr &) {
      if (completion) completion(error);
    });
  });
}

void LMRCourseService::leaveContributedCourse(const LMRCourseTeacherPtr &teacher, ErrorCompletion completion) {
  leaveContributedCourse(LMRCourseService_lite(), teacher, std::move(completion));
}

void LMRCourseService::leaveContributedCourse(const LMRLiteCoursePtr &course, const LMRCourseTeacherPtr &contributor,
                                              ErrorCompletion completion) {
  LMRCourseDAO::leaveContributedCourse(contributor, course, [completion](const NSErrorPtr &error) {
    afterRefetch([completion, error](const LMRCoursePtr &) {
      if (completion) completion(error);
    });
  });
}

void LMRCourseService::generateNewEnrollmentCode(Completion<LMRNewEnrollmentCodePtr> completion) {
  LMRCourseDAO::generateNewEnrollmentCodeForCourse(
      LMRCourseService_lite(), [completion](const LMRNewEnrollmentCodePtr &code, const NSErrorPtr &error) {
        if (completion) completion(code, error);
        if (error || !code) return;
        afterRefetch([code](const LMRCoursePtr &course) {
          if (!course) return;
          course->setEnrollmentCode(code->enrollmentCode());
          course->setAddToShelfUrl(code->addToShelfUrl());
        });
      });
}

void LMRCourseService::updateAllowEnrollment(const LMRAllowEnrollmentPtr &allow,
                                             Completion<LMRAllowEnrollmentPtr> completion) {
  LMRCourseDAO::updateAllowEnrollment(allow, LMRCourseService_lite(),
                                      [completion](const LMRAllowEnrollmentPtr &answer, const NSErrorPtr &error) {
                                        afterRefetch([completion, answer, error](const LMRCoursePtr &) {
                                          if (completion) completion(answer, error);
                                        });
                                      });
}

void LMRCourseService::updateAutoApproveEnrollment(const LMRAutoApproveEnrollmentPtr &autoApprove,
                                                   Completion<LMRAutoApproveEnrollmentPtr> completion) {
  LMRCourseDAO::updateAutoApproveEnrollment(
      autoApprove, LMRCourseService_lite(),
      [completion](const LMRAutoApproveEnrollmentPtr &answer, const NSErrorPtr &error) {
        afterRefetch([completion, answer, error](const LMRCoursePtr &) {
          if (completion) completion(answer, error);
        });
      });
}

void LMRCourseService::getStudentRoster(Completion<QList<LMRStudentPtr>> completion) {
  LMRCourseDAO::getRosterForCourse(LMRCourseService_lite(), std::move(completion));
}

void LMRCourseService::updateEnrollmentForRoster(const LMRUpdateRosterPtr &roster,
                                                 Completion<QList<LMRStudentPtr>> completion) {
  LMRCourseDAO::updateEnrollmentForRoster(roster, LMRCourseService_lite(), std::move(completion));
}

#include "LMRCourseDAO.h"

#include "LMRDAOCompletion.h"

#include "Library/EDCourseLibrary.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Network/LMRStackableJSONCache.h"
#include "Network/LMRTeacherMapping.h"

namespace {

using Response = KSURLConnectionResponsePtr;

// The base of a course's resources; null without one (the call then sends nothing).
QString LMRCourseDAO_base(const LMRLiteCoursePtr &course) {
  return LMRDAOCompletion::base(course ? course->serviceUrl() : QString());
}

NSURL LMRCourseDAO_url(const QString &text) { return NSURL::URLWithString(text); }

QByteArray LMRCourseDAO_json(const QVariant &object) {
  return LMRQXSession::sharedInstance()->objectMapper()->JSONEscapedStringFromObject(object).toUtf8();
}

void LMRCourseDAO_version(const Response &response) {
  if (response) LMRQXSession::storeLastModifyDateHeader(response);
}

LMRRESTRequestPtr LMRCourseDAO_request(const QString &verb, const QString &url, const LMRModelObjectPtr &body) {
  return body ? LMRRESTRequest::requestForVerbBodyObject(verb, body, LMRCourseDAO_url(url), 0)
              : LMRRESTRequest::requestForVerb(verb, QByteArray(), LMRCourseDAO_url(url), 0);
}

const QString kLMRCourseDAO_courseId = QStringLiteral("externalId");
const QString kLMRCourseDAO_liteCourseId = QStringLiteral("id");
const QString kLMRCourseDAO_postId = QStringLiteral("externalId");

// The one-object answer of a call, versioned or not; with an `idKey`, only a record carrying it.
template <class T>
void LMRCourseDAO_sendForObject(const LMRRESTRequestPtr &request, bool versioned,
                                LMRCourseDAO::Completion<std::shared_ptr<T>> completion, const QString &idKey = {}) {
  request->startWithConnectionResponseBlock(LMRDAOCompletion::objectBlock<T>(std::move(completion), versioned, idKey));
}

void LMRCourseDAO_sendForError(const LMRRESTRequestPtr &request, LMRCourseDAO::ErrorCompletion completion) {
  request->startWithConnectionResponseBlock([completion](const Response &response, const NSErrorPtr &error) {
    LMRCourseDAO_version(response);
    const NSErrorPtr failure = LMRTeacherMapping::outcome(response, error);
    if (completion) completion(failure);
  });
}

template <class T> QList<std::shared_ptr<T>> LMRCourseDAO_objects(const QVariant &json) {
  const auto mapper = LMRQXSession::sharedInstance()->objectMapper();
  if (json.typeId() == QMetaType::QVariantList) return mapper->arrayFromJSONObjectArray<T>(json);
  if (auto one = mapper->newObjectFromJSONObject<T>(json)) return {one};
  return {};
}

} // namespace

void LMRCourseDAO::fetchLiteCoursesForTeacherWithCompletion(Completion<QList<LMRLiteCoursePtr>> completion) {
  const QString base = LMRDAOCompletion::base(LMRQXSession::teacherLocationURL());
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRRESTRequest::requestForVerb(QStringLiteral("GET"), QByteArray(), LMRCourseDAO_url(base + "/courses"),
                                 LMRRESTDialogSuppressAll)
      ->startWithConnectionResponseBlock([completion](const Response &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        QList<LMRLiteCoursePtr> courses;
        if (!error)
          courses =
              LMRTeacherMapping::identifiedObjects<LMRLiteCourse>(response, parsed, kLMRCourseDAO_liteCourseId, &error);
        if (completion) completion(courses, error);
      });
}

void LMRCourseDAO::fetchFullCourseWithLiteCourse(const LMRLiteCoursePtr &course, Completion<LMRCoursePtr> completion) {
  fetchFullCourseWithServiceURL(course ? course->serviceUrl() : QString(), course ? course->id() : QString(),
                                std::move(completion));
}

void LMRCourseDAO::fetchFullCourseWithServiceURL(const QString &serviceURL, Completion<LMRCoursePtr> completion) {
  fetchFullCourseWithServiceURL(serviceURL, QString(), std::move(completion));
}

void LMRCourseDAO::fetchFullCourseWithServiceURL(const QString &serviceURL, const QString &courseID,
                                                 Completion<LMRCoursePtr> completion) {
  if (LMRDAOCompletion::completedWithoutBase(LMRDAOCompletion::base(serviceURL), completion)) return;
  LMRRESTRequest::requestForVerb(QStringLiteral("GET"), QByteArray(), LMRCourseDAO_url(serviceURL + "?pt=full"), {},
                                 LMRRESTDialogSuppressAll, courseID, -1.0)
      ->startWithConnectionResponseBlock([courseID, completion,
                                          read = LMRDAOCompletion::objectBlock<LMRCourse>(
                                              completion, false, kLMRCourseDAO_courseId)](const Response &response,
                                                                                          const NSErrorPtr &error) {
        if (!error && response && response->statusCode() == 304) {
          if (!completion) return;
          completion(courseID.isEmpty() ? LMRQXSession::currentCourse()
                                        : LMRStackableJSONCache::sharedInstance()->fullCourseForExternalId(courseID),
                     nullptr);
          return;
        }
        read(response, error);
      });
}

void LMRCourseDAO::createCourse(const LMRCreateCourseRequestPtr &request, Completion<LMRLiteCoursePtr> completion) {
  genericCreateCourse(request, std::move(completion));
}

void LMRCourseDAO::duplicateCourse(const LMRCourseDuplicateRequestPtr &request,
                                   Completion<LMRLiteCoursePtr> completion) {
  genericCreateCourse(request, std::move(completion));
}

void LMRCourseDAO::genericCreateCourse(const LMRModelObjectPtr &request, Completion<LMRLiteCoursePtr> completion) {
  const auto operation = LMRQXSession::sharedInstance()->bootstrapUrls()->createCourse();
  LMRRESTRequest::requestForVerbBodyObject(operation ? operation->verb() : QString(), request,
                                           operation ? operation->URL() : NSURL(), 0)
      ->startWithConnectionResponseBlock([completion](const Response &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (error) {
          if (completion) completion(nullptr, error);
          return;
        }
        EDCourseLibrary::sharedInstance()->syncServerCourseList();
        const auto created =
            LMRTeacherMapping::identifiedObject<LMRLiteCourse>(response, parsed, kLMRCourseDAO_liteCourseId, &error);
        if (completion) completion(created, error);
      });
}

void LMRCourseDAO::updateCourse(const LMRUpdateCourseRequestPtr &request, Completion<LMRCoursePtr> completion) {
  const QString url = LMRDAOCompletion::base(request ? request->serviceURL() : QString());
  if (LMRDAOCompletion::completedWithoutBase(url, completion)) return;
  LMRCourseDAO_sendForObject<LMRCourse>(LMRCourseDAO_request(QStringLiteral("PUT"), url, request), false,
                                        std::move(completion), kLMRCourseDAO_courseId);
}

void LMRCourseDAO::publishCourse(const LMRLiteCoursePtr &course, BoolCompletion completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QByteArray body = LMRCourseDAO_json(QVariantMap{{QStringLiteral("public"), true}});
  LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), body, LMRCourseDAO_url(base + "/mark"), 0)
      ->startWithConnectionResponseBlock([completion](const Response &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        // Only a bare boolean or number is an answer; an object or array is none.
        const int type = parsed.typeId();
        if (!error && parsed.isValid() && (type == QMetaType::QVariantMap || type == QMetaType::QVariantList ||
                                           type == QMetaType::QString))
          error = LMRTeacherMapping::unusableAnswer(response, QStringLiteral("The publish answer is not a boolean"));
        if (!completion) return;
        if (error)
          completion(false, error);
        else
          completion(parsed.toBool(), nullptr);
      });
}

void LMRCourseDAO::deleteCourse(const LMRLiteCoursePtr &course, bool deleteMaterials, ErrorCompletion completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRRESTRequestPtr request;
  if (course->teacherRoleType() == 1) {
    const QString person = LMRNetworkHelper::textFromJSONValue(LMRQXSession::personId());
    request = LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), QByteArray(),
                                             LMRCourseDAO_url(base + "/editors/" + person + "/decline"), 0);
  } else {
    request = LMRRESTRequest::requestForVerb(
        QStringLiteral("DELETE"), deleteMaterials ? QByteArray(R"({"delMats":true})") : QByteArray(),
        LMRCourseDAO_url(base), 0);
  }
  LMRCourseDAO_sendForError(request, std::move(completion));
}

void LMRCourseDAO::updateOutline(const LMRUpdateOutlinePtr &outline, const LMRLiteCoursePtr &course,
                                 Completion<LMRUpdateOutlinePtr> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRCourseDAO_sendForObject<LMRUpdateOutline>(
      LMRCourseDAO_request(QStringLiteral("PUT"), base + "/outline", outline), true, std::move(completion));
}

void LMRCourseDAO::createPost(const LMRPostPtr &post, const LMRLiteCoursePtr &course,
                              Completion<LMRPostPtr> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRCourseDAO_sendForObject<LMRPost>(LMRCourseDAO_request(QStringLiteral("POST"), base + "/posts?c=complex", post),
                                      true, std::move(completion), kLMRCourseDAO_postId);
}

void LMRCourseDAO::updatePost(const LMRPostPtr &post, const LMRLiteCoursePtr &course,
                              Completion<LMRPostPtr> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QString id = post ? post->externalId() : QString();
  LMRCourseDAO_sendForObject<LMRPost>(
      LMRCourseDAO_request(QStringLiteral("PUT"), base + "/posts/" + id + "?c=complex", post), true,
      std::move(completion), kLMRCourseDAO_postId);
}

void LMRCourseDAO::deletePost(const LMRPostPtr &post, const LMRLiteCoursePtr &course, ErrorCompletion completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QString id = post ? post->externalId() : QString();
  LMRCourseDAO_sendForError(LMRCourseDAO_request(QStringLiteral("DELETE"), base + "/posts/" + id, nullptr),
                            std::move(completion));
}

void LMRCourseDAO::updatePostsOrder(const QList<LMRReorderedPostPtr> &posts, const LMRLiteCoursePtr &course,
                                    Completion<QList<LMRPostPtr>> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), LMRCourseDAO_json(LMRModelObject::wrapList(posts)),
                                 LMRCourseDAO_url(base + "/posts"), 0)
      ->startWithConnectionResponseBlock([completion](const Response &response, NSErrorPtr error) {
        LMRCourseDAO_version(response);
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!completion) return;
        if (error) {
          completion({}, error);
          return;
        }
        QList<LMRPostPtr> ordered;
        if (parsed.typeId() == QMetaType::QVariantList)
          for (const auto &element : parsed.toList())
            if (auto post = LMRTeacherMapping::object<LMRPost>(element)) ordered.append(post);
        completion(ordered, nullptr);
      });
}

void LMRCourseDAO::addContributor(const LMRUpdateContributorPtr &contributor, const LMRLiteCoursePtr &course,
                                  Completion<LMRCourseTeacherPtr> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRCourseDAO_sendForObject<LMRCourseTeacher>(
      LMRCourseDAO_request(QStringLiteral("POST"), base + "/editors", contributor), true, std::move(completion));
}

void LMRCourseDAO::deleteContributor(const LMRCourseTeacherPtr &contributor, const LMRLiteCoursePtr &course,
                                     ErrorCompletion completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QString id = contributor ? contributor->externalId() : QString();
  LMRCourseDAO_sendForError(LMRCourseDAO_request(QStringLiteral("DELETE"), base + "/editors/" + id, nullptr),
                            std::move(completion));
}

void LMRCourseDAO::leaveContributedCourse(const LMRCourseTeacherPtr &teacher, const LMRLiteCoursePtr &course,
                                          ErrorCompletion completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QString id = teacher ? teacher->zelvarId() : QString();
  LMRCourseDAO_sendForError(
      LMRCourseDAO_request(QStringLiteral("PUT"), base + "/editors/" + id + "/decline", nullptr),
      std::move(completion));
}

void LMRCourseDAO::generateNewEnrollmentCodeForCourse(const LMRLiteCoursePtr &course,
                                                      Completion<LMRNewEnrollmentCodePtr> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRCourseDAO_sendForObject<LMRNewEnrollmentCode>(
      LMRCourseDAO_request(QStringLiteral("PUT"), base + "/newEnrollmentCode", nullptr), true, std::move(completion));
}

void LMRCourseDAO::updateAllowEnrollment(const LMRAllowEnrollmentPtr &allow, const LMRLiteCoursePtr &course,
                                         Completion<LMRAllowEnrollmentPtr> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRCourseDAO_request(QStringLiteral("PUT"), base + "/allowNewStudents", allow)
      ->startWithConnectionResponseBlock([allow, completion](const Response &response, NSErrorPtr error) {
        LMRCourseDAO_version(response);
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        const int type = parsed.typeId();
        if (!error && (type == QMetaType::QVariantMap || type == QMetaType::QVariantList))
          error = LMRTeacherMapping::unusableAnswer(response,
                                                    QStringLiteral("The allow-new-students answer is not a number"));
        if (allow) allow->setValue(error ? 0LL : parsed.toLongLong());
        if (completion) completion(allow, error);
      });
}

void LMRCourseDAO::updateAutoApproveEnrollment(const LMRAutoApproveEnrollmentPtr &autoApprove,
                                               const LMRLiteCoursePtr &course,
                                               Completion<LMRAutoApproveEnrollmentPtr> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRCourseDAO_request(QStringLiteral("PUT"), base, autoApprove)
      ->startWithConnectionResponseBlock([autoApprove, completion](const Response &response, const NSErrorPtr &error) {
        LMRCourseDAO_version(response);
        const NSErrorPtr failure = LMRTeacherMapping::outcome(response, error);
        if (!completion) return;
        if (failure)
          completion(nullptr, failure);
        else
          completion(autoApprove, nullptr);
      });
}

void LMRCourseDAO::getRosterForCourse(const LMRLiteCoursePtr &course, Completion<QList<LMRStudentPtr>> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRRESTRequest::requestForVerb(QStringLiteral("GET"), QByteArray(), LMRCourseDAO_url(base + "/students"),
                                 LMRRESTDialogSuppressAll)
      ->startWithConnectionResponseBlock([completion](const Response &response, NSErrorPtr error) {
        LMRCourseDAO_version(response);
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!completion) return;
        if (error)
          completion({}, error);
        else
          completion(LMRCourseDAO_objects<LMRStudent>(parsed), nullptr);
      });
}

void LMRCourseDAO::updateEnrollmentForRoster(const LMRUpdateRosterPtr &roster, const LMRLiteCoursePtr &course,
                                             Completion<QList<LMRStudentPtr>> completion) {
  const QString base = LMRCourseDAO_base(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRCourseDAO_request(QStringLiteral("PUT"), base + "/students", roster)
      ->startWithConnectionResponseBlock([completion](const Response &response, NSErrorPtr error) {
        LMRCourseDAO_version(response);
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!completion) return;
        if (error)
          completion({}, error);
        else
          completion(LMRCourseDAO_objects<LMRStudent>(parsed), nullptr);
      });
}

#include "LMRMaterialService.h"

#include "LMRCourseService.h"
#include "LMRObjectMapper.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSString.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"

#include <algorithm>
#include <memory>

namespace {

std::shared_ptr<LMRTeacherSessionData> LMRMaterialService_data() {
  return LMRQXSession::sharedInstance()->teacherSessionData();
}

// The web link made from the preview: its name, author and address.
void LMRMaterialService_takePreview(const LMRMaterialPtr &material, const LMRURLPreviewPtr &preview) {
  material->setName(preview ? preview->title() : QString());
  material->setArtistName(preview ? preview->author() : QString());
  material->setContentReference(preview ? preview->finalUrl() : QString());
}

// The state of one association batch, touched only from the DAO's completions (the main queue).
struct LMRMaterialService_Associations {
  QList<LMRMaterialPtr> added; // by input position; null until answered with a material
  int pending = 0;
  NSErrorPtr firstError;
  LMRMaterialService::MaterialsCompletion completion;
};

} // namespace

void LMRMaterialService::afterRefetch(std::function<void()> then) {
  LMRCourseService().refetchCurrentFullCourse([then = std::move(then)](const LMRCoursePtr &) {
    if (then) then();
  });
}

void LMRMaterialService::materialsForTeacherWithCompletion(MaterialsCompletion completion) {
  LMRMaterialDAO::teacherMaterialsWithCompletionHandler(
      [completion](QList<LMRMaterialPtr> materials, const NSErrorPtr &error) {
        if (!error)
          std::stable_sort(materials.begin(), materials.end(), [](const LMRMaterialPtr &a, const LMRMaterialPtr &b) {
            const auto da = a->createDate(), db = b->createDate();
            // Without a date, last.
            if (!da || !db) return da.has_value() && !db.has_value();
            return da->timeIntervalSinceReferenceDate() > db->timeIntervalSinceReferenceDate();
          });
        if (completion) completion(materials, error);
      });
}

void LMRMaterialService::imageMaterialsForTeacherWithCompletion(MaterialsCompletion completion) {
  LMRMaterialDAO::teacherMaterialsWithCompletionHandler(
      [completion](const QList<LMRMaterialPtr> &materials, const NSErrorPtr &error) {
        if (error) {
          if (completion) completion({}, error);
          return;
        }
        QList<LMRMaterialPtr> images;
        for (const auto &material : materials)
          if (material->mediaType().compare(QLatin1String("image"), Qt::CaseInsensitive) == 0) images.append(material);
        std::stable_sort(images.begin(), images.end(), [](const LMRMaterialPtr &a, const LMRMaterialPtr &b) {
          return NSString::localizedCaseInsensitiveCompare(a->name(), b->name()) == NSOrderedAscending;
        });
        if (completion) completion(images, nullptr);
      });
}

void LMRMaterialService::materialForExternalId(const QString &externalId, MaterialCompletion completion) {
  LMRMaterialDAO::materialForExternalId(externalId, std::move(completion));
}

void LMRMaterialService::feedsForCurrentCourse(Completion<QList<LMRRSSFeedPtr>> completion) {
  LMRMaterialDAO::feedsForCurrentCourse(std::move(completion));
}

void LMRMaterialService::previewForURL(const QString &pageURL, Completion<LMRURLPreviewPtr> completion) {
  LMRMaterialDAO::previewForURL(pageURL, std::move(completion));
}

void LMRMaterialService::createAndAddMaterialToCourseFromURL(const LMRURLPreviewPtr &preview,
                                                             const QString &description,
                                                             MaterialCompletion completion) {
  LMRMaterialDAO::createAndAddMaterialToCourseFromURL(
      preview, description, [preview, completion](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        if (error && error->code() == 409) {
          // The course has it already: the server's answer is that material.
          NSErrorPtr parseError;
          const QVariant json = NSJSONSerialization::JSONObjectWithData(error->localizedFailureReason().toUtf8(),
                                                                        NSJSONReadingMutableContainers, &parseError);
          const auto existing =
              parseError ? nullptr
                         : LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRMaterial>(json);
          afterRefetch([completion, existing, error, parseError] {
            if (completion) completion(existing, parseError ? parseError : error);
          });
          return;
        }
        if (error || !material || material->isStoreMaterial()) {
          afterRefetch([completion, material, error] {
            if (completion) completion(error ? nullptr : material, error);
          });
          return;
        }
        LMRMaterialService_takePreview(material, preview);
        LMRMaterialDAO::updateMaterial(material,
                                       [completion, material](const LMRMaterialPtr &, const NSErrorPtr &updateError) {
                                         afterRefetch([completion, material, updateError] {
                                           if (completion) completion(material, updateError);
                                         });
                                       });
      });
}

void LMRMaterialService::createAndAddMaterialToTeacherFromURL(const LMRURLPreviewPtr &preview,
                                                              const QString &description,
                                                              MaterialCompletion completion) {
  LMRMaterialDAO::createAndAddMaterialToTeacherFromURL(
      preview, description, [preview, completion](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        if (error || !material || material->isStoreMaterial()) {
          if (completion) completion(error ? nullptr : material, error);
          return;
        }
        LMRMaterialService_takePreview(material, preview);
        material->setLongDescription(QString());
        LMRMaterialDAO::updateMaterial(material,
                                       [completion, material](const LMRMaterialPtr &, const NSErrorPtr &updateError) {
                                         if (completion) completion(material, updateError);
                                       });
      });
}

void LMRMaterialService::createAndAddFeedMaterialToCourseFromURL(const LMRURLPreviewPtr &preview,
                                                                 Completion<LMRRSSFeedPtr> completion) {
  LMRMaterialDAO::createAndAddFeedMaterialToCourseFromURL(preview, std::move(completion));
}

void LMRMaterialService::associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                                          MaterialCompletion completion) {
  LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId(
      externalId, rank, [completion](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        afterRefetch([completion, material, error] {
          if (completion) completion(material, error);
        });
      });
}

void LMRMaterialService::associateMaterialToCourseUsingMaterialExternalId(const QString &externalId, NSInteger rank,
                                                                          const QString &serviceURL,
                                                                          MaterialCompletion completion) {
  LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId(externalId, rank, serviceURL, std::move(completion));
}

void LMRMaterialService::associateMaterialsToCourse(const QList<LMRMaterialPtr> &materials,
                                                    MaterialsCompletion completion) {
  if (materials.isEmpty()) {
    if (completion) completion({}, nullptr);
    return;
  }
  const LMRCoursePtr course = LMRQXSession::currentCourse();
  const QVariant lowest = course ? course->lowestMaterialRank() : QVariant();
  NSInteger rank = lowest.isValid() ? lowest.toLongLong() : -1;
  auto batch = std::make_shared<LMRMaterialService_Associations>();
  batch->added.resize(materials.size());
  batch->pending = int(materials.size());
  batch->completion = std::move(completion);
  for (int index = 0; index < materials.size(); ++index) {
    const LMRMaterialPtr &material = materials[index];
    --rank;
    if (material) material->setRank(qlonglong(rank));
    LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId(
        material ? material->externalId() : QString(), rank,
        [batch, index](const LMRMaterialPtr &added, const NSErrorPtr &error) {
          if (error && !batch->firstError) batch->firstError = error;
          if (!error && added && !added->externalId().isEmpty()) batch->added[index] = added;
          if (--batch->pending > 0) return;
          afterRefetch([batch] {
            QList<LMRMaterialPtr> added;
            for (const auto &m : batch->added)
              if (m) added.append(m);
            if (auto completion = std::exchange(batch->completion, nullptr)) completion(added, batch->firstError);
          });
        });
  }
}

void LMRMaterialService::runSequentially(const QList<LMRMaterialPtr> &materials, Step step,
                                         std::function<void(const NSErrorPtr &)> finished) {
  struct Chain {
    QList<QString> ids;
    Step step;
    std::function<void(const NSErrorPtr &)> finished;
    NSErrorPtr firstError;
    std::function<void(const std::shared_ptr<Chain> &)> next;
  };
  auto chain = std::make_shared<Chain>();
  for (const auto &material : materials)
    chain->ids.append(material ? material->externalId() : QString());
  chain->step = std::move(step);
  chain->finished = std::move(finished);
  // The chain holds itself only through the step in flight, so it goes when the last one answered.
  chain->next = [](const std::shared_ptr<Chain> &self) {
    if (self->ids.isEmpty()) {
      auto finished = std::exchange(self->finished, nullptr);
      self->next = nullptr;
      if (finished) finished(self->firstError);
      return;
    }
    const QString id = self->ids.takeFirst();
    self->step(id, [self](const NSErrorPtr &error) {
      if (error && !self->firstError) self->firstError = error;
      if (self->next) self->next(self);
    });
  };
  chain->next(chain);
}

void LMRMaterialService::unassociateMaterialsFromCourse(const QList<LMRMaterialPtr> &materials,
                                                        ErrorCompletion completion) {
  runSequentially(
      materials,
      [](const QString &id, ErrorCompletion done) {
        LMRMaterialDAO::unassociateMaterialFromCourseUsingMaterialExternalId(id, std::move(done));
      },
      [completion](const NSErrorPtr &error) {
        if (!completion) return;
        afterRefetch([completion, error] { completion(error); });
      });
}

void LMRMaterialService::deleteMaterialWithExternalId(const QString &externalId, ErrorCompletion completion) {
  LMRMaterialDAO::deleteMaterialWithExternalId(externalId, std::move(completion));
}

void LMRMaterialService::deleteFeedWithExternalId(const QString &externalId, ErrorCompletion completion) {
  LMRMaterialDAO::deleteFeedWithExternalId(externalId, [completion](const NSErrorPtr &error) {
    afterRefetch([completion, error] {
      if (completion) completion(error);
    });
  });
}

void LMRMaterialService::deleteMaterials(const QList<LMRMaterialPtr> &materials, ErrorCompletion completion) {
  runSequentially(
      materials,
      [](const QString &id, ErrorCompletion done) {
        LMRMaterialDAO::deleteMaterialWithExternalId(id, std::move(done));
      },
      [completion](const NSErrorPtr &error) {
        if (completion) completion(error);
      });
}

void LMRMaterialService::updateMaterial(const LMRMaterialPtr &material, MaterialCompletion completion) {
  LMRMaterialDAO::updateMaterial(material, [completion](const LMRMaterialPtr &updated, const NSErrorPtr &error) {
    if (!LMRMaterialService_data()->isFullCourse()) {
      if (completion) completion(updated, error);
      return;
    }
    afterRefetch([completion, updated, error] {
      if (completion) completion(updated, error);
    });
  });
}

void LMRMaterialService::updateMaterialWithCourseSeviceURL(const LMRMaterialPtr &material, const QString &serviceURL,
                                                           MaterialCompletion completion) {
  LMRMaterialDAO::updateMaterialWithSeviceURL(material, serviceURL,
                                              [completion](const LMRMaterialPtr &updated, const NSErrorPtr &error) {
                                                afterRefetch([completion, updated, error] {
                                                  if (completion) completion(updated, error);
                                                });
                                              });
}

void LMRMaterialService::updateMaterialWithTeacherSeviceURL(const LMRMaterialPtr &material, const QString &serviceURL,
                                                            MaterialCompletion completion) {
  LMRMaterialDAO::updateMaterialWithSeviceURL(material, serviceURL, std::move(completion));
}

QVariantMap LMRMaterialService::rankMapForCourse(const LMRCourse &course) {
  QVariantMap ranks;
  for (const auto &material : course.materialsSortedByRank())
    ranks.insert(material->externalId(), material->rank());
  return {{QStringLiteral("courseId"), course.externalId()}, {QStringLiteral("rankMap"), ranks}};
}

void LMRMaterialService::updateCourseMaterialRanks(BoolCompletion completion) {
  const LMRCoursePtr course = LMRQXSession::currentCourse();
  if (!course) {
    if (completion) completion(false, nullptr);
    return;
  }
  LMRMaterialDAO::updateMaterialRanksFromRankMap(rankMapForCourse(*course), [completion](bool saved,
                                                                                         const NSErrorPtr &error) {
    if (error || !saved) {
      // The server kept its order: say so rather than leave the caller waiting.
      if (completion)
        completion(false,
                   error ? error
                         : NSError::errorWithDomain(kLMRErrorDomain, 0,
                                                    {{NSLocalizedDescriptionKey,
                                                      QStringLiteral("The order of the materials was not saved")}}));
      return;
    }
    afterRefetch([completion] {
      if (completion) completion(true, nullptr);
    });
  });
}

void LMRMaterialService::provisionSignedUploadURLForTeacher(TextCompletion completion) {
  LMRMaterialDAO::provisionSignedUploadURLForTeacher(std::move(completion));
}

void LMRMaterialService::provisionSignedUploadURLForCourse(TextCompletion completion) {
  LMRMaterialDAO::provisionSignedUploadURLForCurrentCourse(std::move(completion));
}

void LMRMaterialService::serachStore(const QString &searchText, SearchCompletion completion) {
  LMRMaterialDAO::serachStore(searchText, std::move(completion));
}

void LMRMaterialService::seeAllStoreItemsForSearchString(const QString &searchText, const QString &bubbleType,
                                                         SearchCompletion completion) {
  LMRMaterialDAO::seeAllStoreItemsForSearchString(searchText, bubbleType, std::move(completion));
}

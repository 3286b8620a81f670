#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSLog.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Sync/EDCoursePayload.h"
#include "Text/NSString+QVAdditions.h"

#include <limits>

using namespace EDEnhancedCourseMergeWrites;
using P = EDCoursePayload;

namespace {

// How a material record becomes a row.
struct MaterialKind {
  QString entityName, type, uti, mimeType;
  bool podcastEpisode = false;
};

std::optional<MaterialKind> classify(const QString &origin, const QString &mediaType, const QString &fileName) {
  const QString audio = QStringLiteral("audio"), video = QStringLiteral("video"), book = QStringLiteral("book"),
                document = QStringLiteral("document");
  const QString publicAudio = QStringLiteral("public.audio"), publicMovie = QStringLiteral("public.movie"),
                epub = QStringLiteral("public.epub"), pdf = QStringLiteral("com.adobe.pdf"),
                pdfMime = QStringLiteral("application/pdf");
  if (origin == QLatin1String("web")) return MaterialKind{EDMaterialLink::entityName, QStringLiteral("link"), {}, {}};
  if (origin == QLatin1String("store")) {
    if (mediaType == QLatin1String("aud_epsd"))
      return MaterialKind{EDMaterialAV::entityName, audio, publicAudio, {}, true};
    if (mediaType == QLatin1String("audio") || mediaType == QLatin1String("audiobook"))
      return MaterialKind{EDMaterialAV::entityName, audio, publicAudio, {}};
    if (mediaType == QLatin1String("epub_epsd")) return MaterialKind{EDMaterialBook::entityName, book, epub, {}, true};
    if (mediaType == QLatin1String("book")) return MaterialKind{EDMaterialBook::entityName, book, epub, {}};
    if (mediaType == QLatin1String("pdf_epsd"))
      return MaterialKind{EDMaterialDocument::entityName, document, pdf, pdfMime, true};
    if (mediaType == QLatin1String("vid_epsd"))
      return MaterialKind{EDMaterialAV::entityName, video, publicMovie, {}, true};
    if (mediaType == QLatin1String("movie") || mediaType == QLatin1String("tv") ||
        mediaType == QLatin1String("musicvid"))
      return MaterialKind{EDMaterialAV::entityName, video, publicMovie, {}};
    if (mediaType == QLatin1String("software"))
      return MaterialKind{
          EDMaterialApp::entityName, QStringLiteral("app"), QStringLiteral("com.zelvar.application"), {}};
    return std::nullopt;
  }
  if (origin == QLatin1String("upload")) {
    if (mediaType == QLatin1String("audio")) return MaterialKind{EDMaterialAV::entityName, audio, publicAudio, {}};
    if (mediaType == QLatin1String("video")) return MaterialKind{EDMaterialAV::entityName, video, publicMovie, {}};
    if (mediaType == QLatin1String("image"))
      return MaterialKind{EDMaterialImage::entityName, QStringLiteral("image"), QStringLiteral("public.image"), {}};
    if (mediaType == QLatin1String("doc")) {
      const QString uti = EDUtil::utiFromFilename(fileName);
      if (uti.isEmpty()) return std::nullopt;
      return MaterialKind{EDMaterialDocument::entityName, document, uti, {}};
    }
    if (mediaType == QLatin1String("book")) {
      if (EDUtil::utiFromFilename(fileName) == pdf)
        return MaterialKind{EDMaterialDocument::entityName, document, pdf, pdfMime};
      return MaterialKind{EDMaterialBook::entityName, book, epub, QStringLiteral("application/epub+zip")};
    }
  }
  return std::nullopt;
}

// The name a document is saved under: the title with everything after the file name's first "."
// as its extension; the file name itself when it has no extension.
QString targetFilenameFor(const QString &fileName, const QString &title) {
  if (fileName.isEmpty()) return QString();
  const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
  if (dot < 0 || dot == fileName.size() - 1) return fileName;
  return title + QLatin1Char('.') + fileName.mid(dot + 1);
}

QString stripSpaces(QString text) { return text.remove(QLatin1Char(' ')); }

} // namespace

std::optional<std::pair<QString, std::shared_ptr<EDMaterial>>>
EDEnhancedCourseMerge::syncParsedMaterialDataToCourse(const QVariantMap &record) {
  // A record the store holds as it was merged is passed over without its row (its merge would
  // write the course's feed address when that differs, so such a record is merged again).
  const qint64 stamp = recordStamp(u"material", record);
  if (const QString recordID = P::string(record, QStringLiteral("externalId")); stamp != 0 && !P::isBlank(recordID)) {
    const QString recordFeedURL = P::string(record, QStringLiteral("feedUrl"));
    const bool setsCourseFeed = P::string(record, QStringLiteral("materialOrigin")) == QLatin1String("upload") &&
                                !recordFeedURL.isNull() && recordFeedURL != m_course->feedURL();
    const auto *stored = storedMaterial(recordID);
    if (stored && stored->stamp == stamp && !setsCourseFeed && !isCancelled()) {
      ++m_passedOverRecords;
      return std::make_pair(recordID, nullptr);
    }
  }

  const std::optional<NSDate> addedDate = P::date(record, QStringLiteral("addedDate")),
                              createDate = P::date(record, QStringLiteral("createDate"));
  const QString artistName = P::trimmedString(record, QStringLiteral("artistName"));
  const QString category = P::trimmedString(record, QStringLiteral("category"));
  const QString contentReference = P::string(record, QStringLiteral("contentReference"));
  const QString description = P::string(record, QStringLiteral("description"));
  const double duration = P::number(record, QStringLiteral("duration")).value_or(0);
  const QString fileName = stripSpaces(P::string(record, QStringLiteral("fileName")));
  const bool isExplicit = P::boolean(record, QStringLiteral("isExplicit"));
  const QString origin = P::string(record, QStringLiteral("materialOrigin"));
  const QString materialID = P::string(record, QStringLiteral("externalId"));
  const QString mediaType = P::string(record, QStringLiteral("mediaType"));
  const QString name = P::trimmedString(record, QStringLiteral("name"));
  const qint64 rank = P::integer(record, QStringLiteral("rank")).value_or(std::numeric_limits<qint32>::max());
  const QString referenceLocation = P::string(record, QStringLiteral("referenceLocation"));
  const QString reportParams = P::string(record, QStringLiteral("reportParams"));

  if (P::isBlank(materialID) || P::isBlank(name)) return std::nullopt;
  const bool store = origin == QLatin1String("store"), upload = origin == QLatin1String("upload"),
             web = origin == QLatin1String("web");
  if (!store && !upload && !web) return std::nullopt;
  if ((web || store) && P::isBlank(contentReference)) return std::nullopt;
  if ((store || upload) && P::isBlank(referenceLocation)) return std::nullopt;
  const auto kind = classify(origin, mediaType, fileName);
  if (!kind) return std::nullopt;
  const QString feedName = P::string(record, QStringLiteral("feedName")),
                feedURL = P::string(record, QStringLiteral("feedUrl"));
  if (kind->podcastEpisode) {
    if ((!feedName.isNull() && P::isBlank(feedName)) || (!feedURL.isNull() && P::isBlank(feedURL))) return std::nullopt;
    if (!P::isBoolean(record, QStringLiteral("isLumora"))) return std::nullopt;
  }
  if (isCancelled()) return std::nullopt;

  auto material = findMaterialByID(materialID);
  if (!material) {
    material = std::dynamic_pointer_cast<EDMaterial>(
        NSEntityDescription::insertNewObjectForEntityForName(kind->entityName, m_moc));
    material->setMaterialID(materialID);
    material->setCourse(m_course);
    m_index->materials.insert(materialID, material);
    m_newlyAddedMaterials.push_back(material);
  }

  putText(material, QStringLiteral("attribution"), artistName);
  putText(material, QStringLiteral("category"), store ? category : QString());
  putDate(material, QStringLiteral("dateAdded"), createDate);
  putDate(material, QStringLiteral("dateCreated"), addedDate);
  putText(material, QStringLiteral("materialDescription"), description);
  putText(material, QStringLiteral("materialType"), kind->type);
  putInteger(material, QStringLiteral("rank"), rank);
  putText(material, QStringLiteral("reportingParameters"), reportParams);
  if (auto size = P::number(record, QStringLiteral("fileSize")); size && *size > 0)
    putUnsigned64(material, QStringLiteral("fileSize"), quint64(*size));
  putText(material, QStringLiteral("origin"), origin);
  putText(material, QStringLiteral("title"), name);
  putText(material, QStringLiteral("uti"), web ? QString() : kind->uti);
  // A book in the packaged format has a type of its own, whatever the table says; it follows the
  // flag on every merge, so a second merge of the same record writes nothing.
  auto book = std::dynamic_pointer_cast<EDMaterialBook>(material);
  if (book && kind->type != QLatin1String("book")) book = nullptr;
  const bool zelvarPub = P::boolean(record, QStringLiteral("isZelvarPub"));
  const QString paginet = QStringLiteral("application/x-paginet+zip");
  if (book && zelvarPub)
    putText(material, QStringLiteral("mimeType"), paginet);
  else if (book && book->valueForKey(QStringLiteral("mimeType")).toString() == paginet)
    putText(material, QStringLiteral("mimeType"), kind->mimeType);
  else if (!kind->mimeType.isNull())
    putText(material, QStringLiteral("mimeType"), kind->mimeType);
  putBool(material, QStringLiteral("isExplicit"), isExplicit);
  if (kind->type == QLatin1String("document")) {
    QString target = targetFilenameFor(fileName, name);
    // The name becomes a file in the course's folder: one that cannot stay inside it is dropped.
    if (!target.isNull() && EDUtil::pathForComponentInFolder(QStringLiteral("/course"), target).isNull()) {
      NSLog("EDEnhancedCourseMerge: material %@ has a file name that cannot be saved", materialID);
      target = QString();
    }
    putText(material, QStringLiteral("targetFilename"), target);
  }
  if (auto av = std::dynamic_pointer_cast<EDMaterialAV>(material)) {
    if (!store) putText(av, QStringLiteral("assetID"), materialID);
    if (duration > 0) put(av, QStringLiteral("duration"), duration);
  }
  const QString guid = P::string(record, QStringLiteral("podcastEpisodeGuid"));
  if (!guid.isNull()) putText(material, QStringLiteral("feedItemGUID"), guid);

  if (store) {
    const quint64 reference = P::unsigned64FromDecimalText(contentReference);
    if (kind->podcastEpisode) {
      const QString downloadURL = P::string(record, QStringLiteral("downloadUrl"));
      putText(material, QStringLiteral("downloadURL"), downloadURL);
      putText(material, QStringLiteral("streamURL"), downloadURL);
      putUnsigned64(material, QStringLiteral("podcastID"), reference);
      putText(material, QStringLiteral("podcastName"), feedName);
      putText(material, QStringLiteral("podcastFeedURL"), feedURL);
      putBool(material, QStringLiteral("podcastIsLumora"), P::boolean(record, QStringLiteral("isLumora")));
    } else if (reference != 0) {
      putUnsigned64(material, QStringLiteral("tarvidID"), reference);
    }
    putText(material, QStringLiteral("storeURL"), referenceLocation);
  } else if (upload) {
    putText(material, QStringLiteral("downloadURL"), referenceLocation);
    if (kind->type == QLatin1String("audio") || kind->type == QLatin1String("video"))
      putText(material, QStringLiteral("streamURL"), referenceLocation);
    if (!feedURL.isNull() && feedURL != m_course->feedURL()) m_course->setFeedURL(feedURL);
  } else if (auto link = std::dynamic_pointer_cast<EDMaterialLink>(material)) {
    putText(link, QStringLiteral("linkURL"), P::trimmedOfWhitespaceAndNewlines(contentReference));
  }

  if (book) {
    if (book->tarvidID() == 0) {
      const QString md5 = P::trimmedOfSpacesAndTabs(P::string(record, QStringLiteral("md5")));
      if (!P::isBlank(md5)) putText(book, QStringLiteral("assetID"), md5.toUpper());
    }
    putBool(book, QStringLiteral("isZelvarPub"), zelvarPub);
  }

  const QString thumbnailURL = P::trimmedString(record, QStringLiteral("thumbnailUrl"));
  if (!thumbnailURL.isEmpty() && !NSURL::URLWithString(thumbnailURL).isNil())
    putText(material, QStringLiteral("thumbnailURL"), thumbnailURL);
  putStamp(material, stamp);
  forgetStamp(material);
  return std::make_pair(materialID, material);
}

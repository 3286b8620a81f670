#include "LMRMaterial.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Network/LMRUtils.h"
#include "Text/NSString+QVAdditions.h"

#include <QUrl>

#include <algorithm>

namespace {

enum class LMRMaterial_Kind { Book, Video, Audio, App, Document, Web, Image, None };

QHash<QString, int> LMRMaterial_table(std::initializer_list<const char *> keys) {
  QHash<QString, int> table;
  for (const char *key : keys)
    table.insert(QLatin1String(key), 1);
  return table;
}

// The first kind holding the key; the application kind by its two keys, not by its table.
LMRMaterial_Kind LMRMaterial_kindOf(const QString &key) {
  if (LMRMaterial::bookTypeMap().contains(key)) return LMRMaterial_Kind::Book;
  if (LMRMaterial::videoTypeMap().contains(key)) return LMRMaterial_Kind::Video;
  if (LMRMaterial::audioTypeMap().contains(key)) return LMRMaterial_Kind::Audio;
  if (key == QLatin1String("app") || key == QLatin1String("software")) return LMRMaterial_Kind::App;
  if (LMRMaterial::documentTypeMap().contains(key)) return LMRMaterial_Kind::Document;
  if (LMRMaterial::webTypeMap().contains(key)) return LMRMaterial_Kind::Web;
  if (LMRMaterial::imageTypeMap().contains(key)) return LMRMaterial_Kind::Image;
  return LMRMaterial_Kind::None;
}

QString LMRMaterial_thumbnailName(const char *suffix) {
  const QString device = QVDeviceIsPhoneIdiom() ? QStringLiteral("iphone") : QStringLiteral("ipad");
  return QStringLiteral("mat-thumb_%1_%2").arg(device, QLatin1String(suffix));
}

UIImagePtr LMRMaterial_image(const QString &name) { return name.isEmpty() ? nullptr : UIImage::imageNamed(name); }

} // namespace

const LMRModelClass &LMRMaterial::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRMaterial>(QStringLiteral("LMRMaterial"), nullptr,
                                       {text(QStringLiteral("description")),
                                        text(QStringLiteral("activity")),
                                        date(QStringLiteral("addedDate")),
                                        text(QStringLiteral("zelvarId")),
                                        text(QStringLiteral("artistName")),
                                        text(QStringLiteral("category")),
                                        text(QStringLiteral("compatibility")),
                                        text(QStringLiteral("contentReference")),
                                        text(QStringLiteral("contentVersion")),
                                        text(QStringLiteral("copyright")),
                                        date(QStringLiteral("createDate")),
                                        text(QStringLiteral("downloadUrl")),
                                        number(QStringLiteral("duration")),
                                        text(QStringLiteral("externalId")),
                                        text(QStringLiteral("originalExternalId")),
                                        text(QStringLiteral("endMarker")),
                                        text(QStringLiteral("feedName")),
                                        text(QStringLiteral("feedUrl")),
                                        text(QStringLiteral("fileName")),
                                        number(QStringLiteral("fileSize")),
                                        number(QStringLiteral("isZelvarPub")),
                                        number(QStringLiteral("isCaptioned")),
                                        number(QStringLiteral("isExplicit")),
                                        number(QStringLiteral("isLumora")),
                                        text(QStringLiteral("language")),
                                        text(QStringLiteral("licenseType")),
                                        text(QStringLiteral("longDescription")),
                                        text(QStringLiteral("materialOrigin")),
                                        text(QStringLiteral("md5")),
                                        text(QStringLiteral("mediaType")),
                                        date(QStringLiteral("modifyDate")),
                                        text(QStringLiteral("name")),
                                        date(QStringLiteral("originalCreateDate")),
                                        number(QStringLiteral("pageCount")),
                                        text(QStringLiteral("podcastEpisodeGuid")),
                                        number(QStringLiteral("podId")),
                                        date(QStringLiteral("publishDate")),
                                        text(QStringLiteral("publisher")),
                                        number(QStringLiteral("rank")),
                                        text(QStringLiteral("rawThumbnailUrl")),
                                        text(QStringLiteral("referenceLocation")),
                                        text(QStringLiteral("reportParams")),
                                        text(QStringLiteral("resolution")),
                                        text(QStringLiteral("seller")),
                                        text(QStringLiteral("serviceUrl")),
                                        text(QStringLiteral("socialLinkUrl")),
                                        text(QStringLiteral("startMarker")),
                                        text(QStringLiteral("thumbnailUrl")),
                                        text(QStringLiteral("thumbnailRef")),
                                        text(QStringLiteral("type")),
                                        text(QStringLiteral("versionValue")),
                                        object(QStringLiteral("tableOfContents"), &LMRTableOfContents::modelClass),
                                        text(QStringLiteral("level")),
                                        text(QStringLiteral("storeLink")),
                                        array(QStringLiteral("courses")),
                                        url(QStringLiteral("streamURL")),
                                        text(QStringLiteral("loaded")),
                                        boolean(QStringLiteral("isAddedToCourse"))});
  return cls;
}

bool LMRMaterial::isRSS() const {
  const QString origin = materialOrigin();
  return origin == QLatin1String("rss") || origin == QLatin1String("ingested");
}

const QHash<QString, int> &LMRMaterial::bookTypeMap() {
  static const auto table = LMRMaterial_table({"book", "book_epub", "book_pdf", "book_paginet", "epub_epsd"});
  return table;
}

const QHash<QString, int> &LMRMaterial::webTypeMap() {
  static const auto table = LMRMaterial_table({"web", "link"});
  return table;
}

const QHash<QString, int> &LMRMaterial::documentTypeMap() {
  static const auto table = LMRMaterial_table(
      {"document", "slidara", "doc", "doc_rtf", "doc_txt", "doc_pdf", "doc_paginet", "doc_slidara", "doc_scriptel",
       "doc_tabulon", "doc_potx", "doc_ppt", "doc_docx", "doc_doc", "doc_xlsx", "doc_xls", "doc_epsd", "pdf_epsd"});
  return table;
}

const QHash<QString, int> &LMRMaterial::videoTypeMap() {
  static const auto table =
      LMRMaterial_table({"tv", "movie", "video", "video_m4v", "video_mp4", "video_mov", "vid_epsd", "musicvid"});
  return table;
}

const QHash<QString, int> &LMRMaterial::audioTypeMap() {
  static const auto table = LMRMaterial_table({"audio_m4a", "audio_mp3", "audio", "aud_epsd"});
  return table;
}

const QHash<QString, int> &LMRMaterial::imageTypeMap() {
  static const auto table = LMRMaterial_table({"image", "image_png", "image_jpg", "pic", "pic_png", "pic_jpg"});
  return table;
}

const QHash<QString, int> &LMRMaterial::appTypeMap() {
  static const auto table = LMRMaterial_table({"software", "com.zelvar.application", "app"});
  return table;
}

QString LMRMaterial::mediumTypeforMaterialType(const QString &key) {
  switch (LMRMaterial_kindOf(key)) {
  case LMRMaterial_Kind::Book: return QStringLiteral("book");
  case LMRMaterial_Kind::Video: return QStringLiteral("video");
  case LMRMaterial_Kind::Audio: return QStringLiteral("audio");
  case LMRMaterial_Kind::App: return QStringLiteral("app");
  case LMRMaterial_Kind::Document: return QStringLiteral("document");
  case LMRMaterial_Kind::Web: return QStringLiteral("link");
  case LMRMaterial_Kind::Image: return QStringLiteral("image");
  case LMRMaterial_Kind::None: break;
  }
  return QStringLiteral("all");
}

QString LMRMaterial::singularNameForType(const QString &key) {
  switch (LMRMaterial_kindOf(key)) {
  case LMRMaterial_Kind::Book: return NSLocalizedString(QStringLiteral("Book"));
  case LMRMaterial_Kind::Video: return NSLocalizedString(QStringLiteral("Video"));
  case LMRMaterial_Kind::Audio: return NSLocalizedString(QStringLiteral("Audio File"));
  case LMRMaterial_Kind::App: return NSLocalizedString(QStringLiteral("App"));
  case LMRMaterial_Kind::Document: return NSLocalizedString(QStringLiteral("Document"));
  case LMRMaterial_Kind::Web: return NSLocalizedString(QStringLiteral("Web Link"));
  case LMRMaterial_Kind::Image: return NSLocalizedString(QStringLiteral("Image"));
  case LMRMaterial_Kind::None: break;
  }
  if (key == QLatin1String("all")) return NSLocalizedString(QStringLiteral("All"));
  return NSLocalizedString(QStringLiteral("Unknown"));
}

UIImagePtr LMRMaterial::iconForMaterial(const QString &key) {
  const char *name = nullptr;
  switch (LMRMaterial_kindOf(key)) {
  case LMRMaterial_Kind::Book: name = "media_mini_book"; break;
  case LMRMaterial_Kind::Video: name = "media_mini_video"; break;
  case LMRMaterial_Kind::Audio: name = "media_mini_audio"; break;
  case LMRMaterial_Kind::App: name = "media_mini_app"; break;
  case LMRMaterial_Kind::Document: name = "media_mini_doc"; break;
  case LMRMaterial_Kind::Web: name = "media_mini_link"; break;
  case LMRMaterial_Kind::Image: name = "media_mini_image"; break;
  case LMRMaterial_Kind::None: return nullptr;
  }
  return LMRMaterial_image(QLatin1String(name));
}

QString LMRMaterial::defaultThumbnailNameForType(const QString &type) {
  static const std::pair<const char *, const char *> identifiers[] = {
      {"com.zelvar.slidara.slidara", "slidara"},
      {"com.adobe.pdf", "pdf"},
      {"audio", "audio"},
      {"com.zelvar.scriptel.scriptel", "scriptel"},
      {"com.zelvar.tabulon.tabulon", "tabulon"},
      {"com.microsoft.word.doc", "word"},
      {"com.microsoft.powerpoint.ppt", "powerpoint"},
      {"com.microsoft.excel.xls", "excel"},
      {"public.rtf", "rtf"},
      {"public.plain-text", "txt"},
  };
  for (const auto &[identifier, suffix] : identifiers)
    if (type == QLatin1String(identifier)) return LMRMaterial_thumbnailName(suffix);
  const std::pair<const QHash<QString, int> &, const char *> tables[] = {
      {videoTypeMap(), "video"}, {webTypeMap(), "link"},   {imageTypeMap(), "image"}, {documentTypeMap(), "doc"},
      {audioTypeMap(), "audio"}, {bookTypeMap(), "book"}, {appTypeMap(), "app"},
  };
  for (const auto &[table, suffix] : tables)
    if (table.contains(type)) return LMRMaterial_thumbnailName(suffix);
  return LMRMaterial_thumbnailName("generic");
}

UIImagePtr LMRMaterial::defaultThumbnailForType(const QString &type) {
  return LMRMaterial_image(defaultThumbnailNameForType(type));
}

QString LMRMaterial::defaultThumbnailNameFromFileExtension(const QString &extension) {
  static const std::pair<const char *, const char *> extensions[] = {
      {"pdf", "pdf"},         {"scriptel", "scriptel"}, {"rtf", "rtf"},     {"txt", "txt"},         {"png", "image"},
      {"jpg", "image"},       {"jpeg", "image"},        {"paginet", "generic"}, {"tabulon", "tabulon"},
      {"xls", "excel"},       {"xlsx", "excel"},        {"slidara", "slidara"}, {"epub", "doc"},
      {"ppt", "powerpoint"},  {"doc", "word"},          {"docx", "word"},   {"link", "link"},       {"mp3", "audio"},
      {"m4a", "audio"},       {"zip", "doc"},
  };
  for (const auto &[ext, suffix] : extensions)
    if (extension == QLatin1String(ext)) return LMRMaterial_thumbnailName(suffix);
  return LMRMaterial_thumbnailName("generic");
}

UIImagePtr LMRMaterial::getDefaultThumbnailFromFileExtension(const QString &extension) {
  return LMRMaterial_image(defaultThumbnailNameFromFileExtension(extension));
}

LMRMaterial::Filter LMRMaterial::predicateUsingMaterialTypeMapper(const QHash<QString, int> &table) {
  Filter filter;
  filter.mediaTypes = table.keys();
  filter.mediaTypes.sort();
  QStringList conditions;
  for (const auto &type : filter.mediaTypes)
    conditions.append(QStringLiteral("(mediaType == %1)").arg(type));
  filter.format = conditions.join(QStringLiteral(" OR "));
  return filter;
}

LMRMaterial::Filter LMRMaterial::predicateForType(const QString &key) {
  if (documentTypeMap().contains(key)) return predicateUsingMaterialTypeMapper(documentTypeMap());
  if (key == QLatin1String("app")) return predicateUsingMaterialTypeMapper(LMRMaterial_table({"software"}));
  for (const auto *table : {&videoTypeMap(), &audioTypeMap(), &bookTypeMap(), &webTypeMap(), &imageTypeMap()})
    if (table->contains(key)) return predicateUsingMaterialTypeMapper(*table);
  return predicateUsingMaterialTypeMapper(QHash<QString, int>{{key, 1}});
}

QString LMRMaterial::titleForSelectionType(const QString &selection) {
  static const std::pair<const char *, const char *> titles[] = {
      {"all", "materials"},  {"audio", "audio"}, {"video", "videos"},   {"book", "books"},     {"doc", "documents"},
      {"software", "apps"}, {"image", "images"}, {"link", "web links"}, {"search", "materials"},
  };
  for (const auto &[key, title] : titles)
    if (selection == QLatin1String(key)) return NSLocalizedString(QLatin1String(title));
  return QString();
}

UIImagePtr LMRMaterial::defaultThumbnail() const {
  const QString type = LMRUtils::utiFromFilename(fileName());
  return defaultThumbnailForType(type.isEmpty() ? mediaType() : type);
}

QString LMRMaterial::formattedFileSize() const {
  return QV::stringWithBytesize(NSUInteger(std::max<qlonglong>(0, fileSize().toLongLong())));
}

QString LMRMaterial::formattedPageCount() const {
  const qlonglong count = pageCount().toLongLong();
  return count == 0 ? QStringLiteral("1") : QString::number(count);
}

QString LMRMaterial::formattedMediaType() const { return isVideo() ? QStringLiteral("video") : mediaType(); }

QString LMRMaterial::localizeSizeTitle() const {
  const QString type = mediaType();
  if (type == QLatin1String("musicvid")) return NSLocalizedString(QStringLiteral("Video")).toLower();
  if (type == QLatin1String("audio")) return NSLocalizedString(QStringLiteral("Audio")).toLower();
  if (type == QLatin1String("movie")) return NSLocalizedString(QStringLiteral("Movie")).toLower();
  return QStringLiteral("");
}

QString LMRMaterial::courseName() const {
  // The flag's presence counts, not its value.
  return valueForKey(QStringLiteral("isLumora")).isValid() ? feedName() : QStringLiteral("");
}

QString LMRMaterial::timeFormatted(NSInteger seconds) {
  if (seconds >= 3600 || seconds <= -3600)
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

QString LMRMaterial::size() const {
  if (valueForKey(QStringLiteral("isLumora")).isValid()) return courseName();
  const QString type = mediaType();
  switch (LMRMaterial_kindOf(type)) {
  case LMRMaterial_Kind::Book:
    if (fileSize().toLongLong() < 1) {
      const auto date = publishDate();
      return date ? QV::shortDateStringFromDateNoRel(*date) : QString();
    }
    return formattedFileSize();
  case LMRMaterial_Kind::Video:
  case LMRMaterial_Kind::Audio:
    if (duration().isValid()) return QV::stringWithDuration(double(duration().toLongLong()));
    return localizeSizeTitle();
  case LMRMaterial_Kind::App:
    return QStringLiteral("%1 %2").arg(NSLocalizedString(QStringLiteral("Version")), contentVersion());
  case LMRMaterial_Kind::Document: return formattedFileSize();
  case LMRMaterial_Kind::Web: return contentReference();
  case LMRMaterial_Kind::Image: return formattedFileSize();
  case LMRMaterial_Kind::None: break;
  }
  return QString();
}

bool LMRMaterial::isStreamable() const {
  const QString url = downloadUrl();
  if (url.isEmpty()) return false;
  const QString path = QUrl(url).path();
  const QString last = path.section(QLatin1Char('/'), -1);
  return last.toLower() != QLatin1String("download");
}

#pragma once
// An activity of a post (an assignment or a material list). `materialsList` is read from the JSON
// member "materials" unless "materialsList" is present; `materials` is the computed list of the
// attached materials' identifiers, written to JSON and never read from it.

#include "LMRMaterial.h"

class LMRActivity;
using LMRActivityPtr = std::shared_ptr<LMRActivity>;

class LMRActivity : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRActivity)
public:
  LMR_TEXT_PROPERTY(activityType, ActivityType)
  LMR_TEXT_PROPERTY(authorZelvarId, AuthorZelvarId)
  LMR_TEXT_PROPERTY(clientReferenceId, ClientReferenceId)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_DATE_PROPERTY(dueDate, DueDate)
  LMR_TEXT_PROPERTY(endMarker, EndMarker)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_TEXT_PROPERTY(message, Message)
  LMR_DATE_PROPERTY(modifyDate, ModifyDate)
  LMR_TEXT_PROPERTY(post, Post)
  LMR_NUMBER_PROPERTY(rank, Rank)
  LMR_TEXT_PROPERTY(startMarker, StartMarker)
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_TEXT_PROPERTY(versionValue, VersionValue)
  LMR_LIST_PROPERTY(materialsList, MaterialsList, LMRMaterial)

  QStringList materials() const;

  // The bytes of the icon file of a media key ("iconVideo.png" for "video", "tv" or "movie", ...,
  // "iconDocument.png" for any other key); empty when the file is missing.
  static QByteArray assignmentImageType(const QString &key);
  static QString assignmentImageFileName(const QString &key);
};

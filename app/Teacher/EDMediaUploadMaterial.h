#pragma once
// What the teacher types about a file before it uploads, applied to the material afterwards, and
// the picture the uploads list shows.

#include "UIKit/UIImage.h"

#include <QString>

#include <memory>

class EDMediaUploadMaterial;
using EDMediaUploadMaterialPtr = std::shared_ptr<EDMediaUploadMaterial>;

class EDMediaUploadMaterial {
public:
  const QString &description() const { return m_description; }
  void setDescription(const QString &text) { m_description = text; }
  const QString &name() const { return m_name; }
  void setName(const QString &text) { m_name = text; }
  const QString &author() const { return m_author; }
  void setAuthor(const QString &text) { m_author = text; }
  // The preview picture as the form showed it; none for a handed-over document.
  const UIImagePtr &image() const { return m_image; }
  void setImage(const UIImagePtr &image) { m_image = image; }

private:
  QString m_description;
  QString m_name;
  QString m_author;
  UIImagePtr m_image;
};

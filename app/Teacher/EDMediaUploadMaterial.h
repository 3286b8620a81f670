#pragma once
// What the teacher types about a file before it uploads: applied to the material afterwards.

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

private:
  QString m_description;
  QString m_name;
  QString m_author;
};

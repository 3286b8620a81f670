#pragma once
// A snapshot of one course, taken when a shelf cell, a list row or a header is filled: its texts,
// flags and colours, so that no cell holds the course itself.

#include "Shell/Tables/EDTableCellData.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <memory>

class EDBaseCourse;
class EDCourseCellData;
using EDCourseCellDataPtr = std::shared_ptr<EDCourseCellData>;

class EDCourseCellData : public EDTableCellData {
public:
  EDCourseCellData() = default;
  // initWithCourse:; a null course gives an empty snapshot.
  explicit EDCourseCellData(const std::shared_ptr<EDBaseCourse> &course);
  static EDCourseCellDataPtr cellDataWithCourse(const std::shared_ptr<EDBaseCourse> &course) {
    return std::make_shared<EDCourseCellData>(course);
  }

  bool subscribed() const { return m_subscribed; }
  void setSubscribed(bool subscribed) { m_subscribed = subscribed; }
  const QString &author() const { return m_author; }
  void setAuthor(const QString &author) { m_author = author; }
  const QString &category() const { return m_category; }
  void setCategory(const QString &category) { m_category = category; }
  const QString &courseDescription() const { return m_courseDescription; }
  void setCourseDescription(const QString &text) { m_courseDescription = text; }
  const QString &institutionName() const { return m_institutionName; }
  void setInstitutionName(const QString &name) { m_institutionName = name; }
  const QString &longName() const { return m_longName; }
  void setLongName(const QString &name) { m_longName = name; }
  unsigned int unviewedPostsCount() const { return m_unviewedPostsCount; }
  // The study screen's snapshot of an opening course shows no count.
  void setUnviewedPostsCount(unsigned int count) { m_unviewedPostsCount = count; }
  bool pendingApproval() const { return m_pendingApproval; }
  void setPendingApproval(bool pending) { m_pendingApproval = pending; }
  bool courseBlocked() const { return m_courseBlocked; }
  void setCourseBlocked(bool blocked) { m_courseBlocked = blocked; }
  const UIImagePtr &coverArt() const { return m_coverArt; }
  void setCoverArt(const UIImagePtr &image) { m_coverArt = image; }
  bool inSession() const { return m_inSession; }
  void setInSession(bool inSession) { m_inSession = inSession; }
  bool legacy() const { return m_legacy; }
  void setLegacy(bool legacy) { m_legacy = legacy; }
  const UIColorPtr &binderColor() const { return m_binderColor; }
  void setBinderColor(const UIColorPtr &color) { m_binderColor = color; }
  bool isBinderLight() const { return m_isBinderLight; }
  void setIsBinderLight(bool light) { m_isBinderLight = light; }
  const QString &courseID() const { return m_courseID; }
  void setCourseID(const QString &courseID) { m_courseID = courseID; }

  // The fields that have a value, under their names (flags and counts as numbers).
  QVariantMap fieldDictionary() const;
  // The base's title and detail, a line break, then fieldDictionary.
  QString description() const;

private:
  bool m_subscribed = false;
  QString m_author, m_category, m_courseDescription, m_institutionName, m_longName, m_courseID;
  unsigned int m_unviewedPostsCount = 0;
  bool m_pendingApproval = false, m_courseBlocked = false, m_inSession = false, m_legacy = false,
       m_isBinderLight = false;
  UIImagePtr m_coverArt;
  UIColorPtr m_binderColor;
};

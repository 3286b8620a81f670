#pragma once
// A calendar of the calendar store: its identifier (stable) and its title.

#include <QString>

#include <memory>

class EKCalendar {
public:
  EKCalendar(QString identifier, QString title) : m_identifier(std::move(identifier)), m_title(std::move(title)) {}

  const QString &calendarIdentifier() const { return m_identifier; }
  const QString &title() const { return m_title; }

private:
  QString m_identifier;
  QString m_title;
};
using EKCalendarPtr = std::shared_ptr<EKCalendar>;

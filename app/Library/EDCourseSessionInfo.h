#pragma once
// What the screens of one course remember for the session only: never stored. Main thread.

#include <QString>
#include <QStringList>

class EDCourseSessionInfo {
public:
  // The assignments whose rows the user expanded in the course's posts, assignments and day
  // screens; they add and remove IDs.
  QStringList &expandedAssignments() { return m_expandedAssignments; }
  const QStringList &expandedAssignments() const { return m_expandedAssignments; }

private:
  QStringList m_expandedAssignments;
};

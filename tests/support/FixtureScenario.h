#pragma once
// The state behind the fixture server's hosts: one scenario, loaded from a folder of JSON, changed
// by requests and by tests. Every call locks, so the server's thread and a test may share it.
//
// A scenario folder holds `scenario.json`:
//   {"name": "…", "courses": [{"id": "c1", "changes": [{…}, …]}], "kv": {"key": value, …}}
// Every member is optional; an unknown one is an error, so a typo never passes as an empty part.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <mutex>

namespace lumora::test {

class FixtureScenario {
public:
  // One course of the scenario, reached by id; made on first use.
  class Course {
  public:
    const QString &id() const { return m_id; }
    // What changed, oldest first: what a course sync reads past its anchor.
    QVariantList changeLog() const;
    void appendChange(const QVariantMap &change);

  private:
    friend class FixtureScenario;
    Course(FixtureScenario *scenario, QString id) : m_scenario(scenario), m_id(std::move(id)) {}
    FixtureScenario *m_scenario;
    QString m_id;
  };

  FixtureScenario() = default;
  FixtureScenario(const FixtureScenario &) = delete;
  FixtureScenario &operator=(const FixtureScenario &) = delete;

  // Replaces the whole scenario with the folder's. On failure the scenario is unchanged and
  // `error` says which file and member are wrong.
  [[nodiscard]] bool loadFromDirectory(const QString &directory, QString *error);
  // Back to the empty scenario.
  void reset();

  QString name() const;
  Course course(const QString &id);
  QStringList courseIDs() const;
  QVariant kvValue(const QString &key) const;
  void setKVValue(const QString &key, const QVariant &value);

  // The whole scenario in the form of `scenario.json`.
  QVariantMap toVariantMap() const;

private:
  struct CourseState {
    QVariantList changes;
  };
  struct State {
    QString name;
    std::map<QString, CourseState> courses;
    QVariantMap kv;
  };

  mutable std::mutex m_mutex;
  State m_state;
};

} // namespace lumora::test

// Every string key and image name the code looks up has its entry in resources/. The sources are
// read as text: the calls of the lookups (and of the small wrappers that hand a parameter on to one,
// found the same way) give their literal arguments; a variable argument gives the literals assigned
// to it in its file; what neither gives is listed below by hand, keys built at run time by pattern.

#include "FixturePaths.h"

#include "Foundation/NSLocalizedString.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace lumora::test;

namespace {

QString sourceRoot() { return QDir::cleanPath(fixturesDirectory() + QStringLiteral("/../..")); }

struct SourceFile {
  QString path; // relative to the source root
  QString text; // comments blanked, offsets kept
};

// Comments become spaces (new lines kept), so that offsets and line numbers stay; string and
// character literals are kept as they are.
QString withoutComments(const QString &text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c == u'"' || c == u'\'') {
      // A raw string literal is not used for keys; plain literals end at their unescaped quote.
      for (++i; i < out.size() && out[i] != c; ++i)
        if (out[i] == u'\\') ++i;
    } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'/') {
      for (; i < out.size() && out[i] != u'\n'; ++i)
        out[i] = u' ';
    } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'*') {
      for (; i + 1 < out.size() && !(out[i] == u'*' && out[i + 1] == u'/'); ++i)
        if (out[i] != u'\n') out[i] = u' ';
      if (i + 1 < out.size()) out[i] = out[i + 1] = u' ';
      ++i;
    }
  }
  return out;
}

QList<SourceFile> sources() {
  QList<SourceFile> files;
  const QString root = sourceRoot();
  for (const char *layer : {"app", "library", "platform"}) {
    QDirIterator it(root + u'/' + QLatin1String(layer), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      files.append({QDir(root).relativeFilePath(file.fileName()), withoutComments(QString::fromUtf8(file.readAll()))});
    }
  }
  return files;
}

// The arguments of the call whose '(' is at `open`, split at top-level commas.
QStringList callArguments(const QString &text, qsizetype open) {
  QStringList args;
  QString current;
  int depth = 0;
  for (qsizetype i = open; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"' || c == u'\'') {
      const qsizetype start = i;
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == u'\\') ++i;
      current += text.mid(start, i - start + 1);
      continue;
    }
    if (c == u'(' || c == u'{' || c == u'[') {
      if (depth++ == 0) continue;
    } else if (c == u')' || c == u'}' || c == u']') {
      if (--depth == 0) {
        args << current.trimmed();
        return args;
      }
    } else if (c == u',' && depth == 1) {
      args << current.trimmed();
      current.clear();
      continue;
    }
    current += c;
  }
  return args;
}

// The contents of the string literals in an expression, unescaped.
QStringList literalsIn(const QString &expression) {
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  QStringList found;
  qsizetype last = -1;
  for (const auto &m : literal.globalMatch(expression)) {
    QString s = m.captured(1);
    s.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    // Literals side by side are one string.
    if (last >= 0 && expression.mid(last, m.capturedStart() - last).trimmed().isEmpty())
      found.last() += s;
    else
      found << s;
    last = m.capturedEnd();
  }
  return found;
}

int lineOf(const QString &text, qsizetype offset) { return int(text.left(offset).count(u'\n')) + 1; }

// A parameter list rather than arguments: "const char *key", "const QString &name".
bool looksLikeParameters(const QStringList &args) {
  static const QRegularExpression typed(
      QStringLiteral(R"(^(const\s+)?(unsigned\s+)?[\w:<>]+(\s+|\s*[*&]+\s*)\w+(\s*=.*)?$)"));
  return !args.isEmpty() && typed.match(args.first()).hasMatch() && !args.first().contains(u'"') &&
         !args.first().contains(u'(');
}

struct Site {
  QString file;
  int line = 0;
  QString function;
  QString argument;
};

struct Found {
  QMap<QString, QList<Site>> names; // name -> where it is asked for
  QList<Site> unresolved;           // a variable argument whose values the file does not show
};

// A lookup: a function name (the last component of a qualified call) and the argument that holds
// the name; `table` is the argument naming a strings table, or -1.
struct Lookup {
  QString function;
  int argument = 0;
  int table = -1;
  QString scope; // the one file a file-local wrapper is called in
  QString fixedTable; // a wrapper over one named table (its inner call names it)
};

// The identifier a key argument hands on: "key", "QString::fromLatin1(key)", "QLatin1String(key)".
QString handedOnIdentifier(const QString &argument) {
  static const QRegularExpression plain(QStringLiteral(R"(^(?:QString::from\w+|QLatin1String|QString)?\(?\s*(\w+)\s*\)?$)"));
  const auto m = plain.match(argument.trimmed());
  return m.hasMatch() ? m.captured(1) : QString();
}

// Of a conditional, the values only: literals in its condition name nothing.
QString branches(const QString &expression) {
  int depth = 0;
  for (qsizetype i = 0; i < expression.size(); ++i) {
    const QChar c = expression[i];
    if (c == u'"') {
      for (++i; i < expression.size() && expression[i] != u'"'; ++i)
        if (expression[i] == u'\\') ++i;
    } else if (c == u'(' || c == u'[' || c == u'{') {
      ++depth;
    } else if (c == u')' || c == u']' || c == u'}') {
      --depth;
    } else if (c == u'?' && depth == 0) {
      return expression.mid(i + 1);
    }
  }
  return expression;
}

// A name put together at run time (joined, formatted, or taken from a call on data) rather than
// spelled: its literals are pieces, not names.
bool isBuilt(const QString &expression) {
  static const QRegularExpression literal(QStringLiteral(R"re("(?:[^"\\]|\\.)*")re"));
  static const QRegularExpression makers(
      QStringLiteral(R"((QStringLiteral|QLatin1String|QString::fromLatin1|QString::fromUtf8)\s*\()"));
  static const QRegularExpression joined(QStringLiteral(R"(\+|\.arg\(|\w\s*\()"));
  QString bare = branches(expression);
  bare.replace(literal, QStringLiteral("\"\"")).replace(makers, QStringLiteral("("));
  return joined.match(bare).hasMatch();
}

// The literals assigned to `name` in `text`: "name = ...;", "name{...}", "name[] = {...}"; empty
// when an assignment builds its value.
QStringList literalsAssignedTo(const QString &text, const QString &name, bool *built) {
  QStringList found;
  const QRegularExpression assigned(QStringLiteral(R"(\b%1\s*(?:\[\s*\w*\s*\])?\s*(?:=|\{|\()([^;]*);)")
                                        .arg(QRegularExpression::escape(name)));
  for (const auto &m : assigned.globalMatch(text)) {
    const QStringList values = literalsIn(branches(m.captured(1)));
    if (!values.isEmpty() && isBuilt(m.captured(1))) *built = true;
    found << values;
  }
  return *built ? QStringList() : found;
}

// The wrapper's own header declares it: callers anywhere may use it.
bool declaredInHeader(const QList<SourceFile> &files, const QString &path, const QString &function) {
  if (!path.endsWith(QLatin1String(".cpp"))) return true;
  const QString header = path.chopped(4) + QStringLiteral(".h");
  const QRegularExpression declared(QStringLiteral(R"(\b%1\s*\()").arg(QRegularExpression::escape(function)));
  for (const auto &file : files)
    if (file.path == header) return declared.match(file.text).hasMatch();
  return false;
}

// Every name the lookups are asked for, the wrappers of the lookups followed to their callers. A
// wrapper that its file keeps to itself is looked for in that file only.
Found collect(const QList<SourceFile> &files, QList<Lookup> lookups, const QSet<QString> &skippedFiles,
              const std::function<QString(const QStringList &, const Lookup &)> &tableOf) {
  Found found;
  QSet<QString> known;
  for (const auto &l : lookups)
    known << l.function;
  static const QRegularExpression signature(QStringLiteral(
      R"(\b(\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(((?:[^(){};]|\{\})*)\)\s*(?:const\s*)?(?:->\s*[\w:<>]+\s*)?\{)"));
  static const QSet<QString> statements{QStringLiteral("if"), QStringLiteral("for"), QStringLiteral("while"),
                                        QStringLiteral("switch"), QStringLiteral("catch")};
  static const QSet<QString> noName{QString(), QStringLiteral("nullptr"), QStringLiteral("QString()"),
                                    QStringLiteral("{}")};
  for (int round = 0; round < lookups.size(); ++round) {
    const Lookup lookup = lookups[round];
    // A wrapper of one file is called by its bare name; the others may be members too.
    const QRegularExpression call(
        (lookup.scope.isEmpty() ? QStringLiteral(R"((?<!\w)(?:\w+::)*%1\s*\()")
                                : QStringLiteral(R"((?<![\w.>:])%1\s*\()"))
            .arg(QRegularExpression::escape(lookup.function)));
    for (const auto &file : files) {
      if (skippedFiles.contains(file.path) || (!lookup.scope.isEmpty() && file.path != lookup.scope)) continue;
      for (const auto &m : call.globalMatch(file.text)) {
        const qsizetype open = m.capturedEnd() - 1;
        const QStringList args = callArguments(file.text, open);
        if (looksLikeParameters(args) || args.size() <= lookup.argument || noName.contains(args[lookup.argument]))
          continue;
        const QString argument = args[lookup.argument];
        const Site site{file.path, lineOf(file.text, m.capturedStart()), lookup.function, argument};
        QStringList names = literalsIn(branches(argument));
        if (!names.isEmpty() && isBuilt(argument)) {
          found.unresolved << site;
          continue;
        }
        if (names.isEmpty()) {
          const QString identifier = handedOnIdentifier(argument);
          // The function the call is in, and where its body starts.
          QString function;
          QStringList params;
          qsizetype body = 0;
          for (const auto &s : signature.globalMatch(file.text.left(m.capturedStart())))
            if (!statements.contains(s.captured(1)))
              function = s.captured(1), params = s.captured(2).split(u','), body = s.capturedStart();
          int parameter = -1;
          for (int i = 0; i < params.size() && !identifier.isEmpty(); ++i)
            if (QRegularExpression(QStringLiteral(R"([\s*&]%1(\s*=.*)?$)").arg(identifier))
                    .match(params[i].trimmed())
                    .hasMatch())
              parameter = i;
          if (!function.isEmpty() && parameter >= 0) {
            // A wrapper: the enclosing function hands its own parameter on.
            const QString scope = declaredInHeader(files, file.path, function) ? QString() : file.path;
            if (!known.contains(scope + u'/' + function)) {
              known << scope + u'/' + function;
              // A wrapper over another table than the main one keeps it.
              Lookup wrapper{function, parameter, -1, scope, {}};
              const QString inner = tableOf(args, lookup);
              if (inner != QLatin1String("Localizable")) wrapper.fixedTable = inner;
              lookups.append(wrapper);
            }
            continue;
          }
          bool built = false;
          if (!identifier.isEmpty())
            names = literalsAssignedTo(file.text.mid(body, m.capturedStart() - body), identifier, &built);
          // A file's constants ("kName", "Type_name") are set outside the function.
          if (names.isEmpty() && !built && (identifier.startsWith(u'k') || identifier.contains(u'_')))
            names = literalsAssignedTo(file.text, identifier, &built);
          if (names.isEmpty()) {
            found.unresolved << site;
            continue;
          }
        }
        const QString table = tableOf(args, lookup);
        for (const QString &name : names)
          found.names[table.isEmpty() ? name : table + u'/' + name] << site;
      }
    }
  }
  return found;
}

QString describe(const QList<Site> &sites) {
  QStringList where;
  for (const auto &s : sites)
    where << QStringLiteral("%1:%2").arg(s.file).arg(s.line);
  where.removeDuplicates();
  return where.join(QStringLiteral(", "));
}

} // namespace

namespace {

// Names the sources do not spell where they are looked up, by the site's file and its argument:
// the values of a table the site reads, or the names a pattern makes at run time. An empty list
// says why the site is checked elsewhere (in `why`).
struct IndirectNames {
  const char *file;
  const char *argument;
  QStringList names;
  const char *why = nullptr;
};

// The indirect sites' names joined to the scanned ones; a site neither spells nor lists fails.
QMap<QString, QList<Site>> withIndirect(const Found &found, const std::vector<IndirectNames> &indirect,
                                        const QString &defaultTable) {
  QMap<QString, QList<Site>> names = found.names;
  std::set<const IndirectNames *> used;
  for (const Site &site : found.unresolved) {
    const auto it = std::find_if(indirect.begin(), indirect.end(), [&](const IndirectNames &k) {
      return site.file == QLatin1String(k.file) && site.argument == QLatin1String(k.argument);
    });
    if (it == indirect.end()) {
      ADD_FAILURE() << "a name this test cannot see, to be listed here: " << site.file.toStdString() << ':'
                    << site.line << " " << site.function.toStdString() << "(" << site.argument.toStdString() << ")";
      continue;
    }
    used.insert(&*it);
    for (const QString &name : it->names)
      names[name.contains(u'/') || defaultTable.isEmpty() ? name : defaultTable + u'/' + name] << site;
  }
  for (const auto &k : indirect)
    EXPECT_TRUE(used.count(&k)) << "listed but no longer asked for: " << k.file << " " << k.argument;
  return names;
}

QStringList expand(const QString &pattern, const QList<QStringList> &choices) {
  QStringList out{pattern};
  for (int i = 0; i < choices.size(); ++i) {
    QStringList next;
    for (const QString &partial : out)
      for (const QString &choice : choices[i])
        next << QString(partial).replace(QStringLiteral("%") + QString::number(i + 1), choice);
    out = next;
  }
  return out;
}

} // namespace

TEST(ResourceNamesTest, EveryStringKeyHasAText) {
  const QString resources = sourceRoot() + QStringLiteral("/resources/en.lproj/");
  QMap<QString, QMap<QString, QString>> tables;
  for (const QString &name : QDir(resources).entryList({QStringLiteral("*.strings")}, QDir::Files)) {
    QFile file(resources + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QString error;
    const auto table = NSStringsTableFromData(file.readAll(), &error);
    ASSERT_TRUE(table.has_value()) << name.toStdString() << ": " << error.toStdString();
    tables[name.chopped(8)] = *table;
  }
  ASSERT_TRUE(tables.contains(QStringLiteral("Localizable")));

  const QList<Lookup> lookups{{QStringLiteral("NSLocalizedString"), 0, -1, {}, {}},
                              {QStringLiteral("NSLocalizedStringFromTable"), 0, 1, {}, {}},
                              {QStringLiteral("NSLocalizedStringWithDefaultValue"), 0, 1, {}, {}},
                              {QStringLiteral("NSBundleLocalizedStringForKey"), 1, 3, {}, {}}};
  // A table with no file of its own (the platform's texts) answers from the main one.
  const auto tableOf = [&tables](const QStringList &args, const Lookup &lookup) {
    if (!lookup.fixedTable.isEmpty()) return lookup.fixedTable;
    const QStringList table = lookup.table >= 0 && args.size() > lookup.table ? literalsIn(args[lookup.table]) : QStringList();
    return table.isEmpty() || !tables.contains(table.first()) ? QStringLiteral("Localizable") : table.first();
  };
  const QSet<QString> skipped{QStringLiteral("platform/Foundation/NSLocalizedString.h"),
                              QStringLiteral("platform/Foundation/NSLocalizedString.cpp")};
  const Found found = collect(sources(), lookups, skipped, tableOf);
  ASSERT_GT(found.names.size(), 100) << "the scan found too few keys to be reading the sources";

  const QStringList highlightColors{QStringLiteral("Yellow"), QStringLiteral("Green"),  QStringLiteral("Blue"),
                                    QStringLiteral("Pink"),   QStringLiteral("Purple"), QStringLiteral("Underline")};
  // The material kinds' names, as the type table gives them.
  const std::vector<IndirectNames> indirect{
      {"app/Library/EDUtil.cpp", "names.value(divisorToHumanUnitForBytes(bytes))", {"GB", "MB", "KB", "bytes"}},
      {"app/Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.cpp", "it.value()",
       {"CourseHasNoAudio", "CourseHasNoVideos", "CourseHasNoBooks", "CourseHasNoDocuments", "CourseHasNoApps",
        "CourseHasNoImages", "CourseHasNoWebLinkes", "No Results"}},
      {"app/Controllers/Teacher/Import/EDOpenInAddedView.cpp", "EDOpenInAdded_text(\"View in Course\")", {"View in Course"}},
      {"app/Controllers/Teacher/Import/EDOpenInAddedView.cpp", "EDOpenInAdded_text(\"Course Materials\")",
       {"Course Materials"}},
      {"app/Controllers/Teacher/Import/EDOpenInAddedView.cpp", "EDOpenInAdded_text(\"View My Materials\")",
       {"View My Materials"}},
      {"app/Controllers/Teacher/Import/EDOpenInAddedView.cpp", "EDOpenInAdded_text(\"Previous App\")", {"Previous App"}},
      {"app/Controllers/Teacher/Import/EDUploadTasksTableViewController.cpp", "units[unit]",
       {"bytes", "KB", "MB", "GB", "TB"}},
      {"app/Teacher/EDStoreSearchMaterialKinds.cpp", "k->sectionTitle",
       {"Songs", "Collection Materials", "Podcasts", "Books", "Audiobooks", "TV Episodes", "Music Videos", "Movies",
        "iPhone Apps", "iPad Apps", "Course Materials"}},
      {"app/Teacher/EDStoreSearchMaterialKinds.cpp", "k->filterTitle",
       {"Music", "Lumora", "Podcasts", "Books", "TV Shows", "Movies", "Wareloft"}},
      {"app/Teacher/EDStoreSearchMaterialKinds.cpp", "key",
       {"All", "Wareloft", "Music", "Lumora", "Movies", "TV Shows", "Podcasts", "Books"}},
      {"app/Controllers/Player/EDAVViewController.cpp", "QString::fromLatin1(keys[speed])",
       {"Full_Speed_Scrubbing", "Half_Speed_Scrubbing", "Quarter_Speed_Scrubbing", "Fine_Speed_Scrubbing"}},
      {"app/Shell/Root/EDWelcomeViewController.cpp",
       "QString::fromLatin1(tile.title)",
       {"Browse Collections", "Take Courses", "Instructors: Build Courses"}},
      {"app/Shell/Root/EDWelcomeViewController.cpp",
       "QString::fromLatin1(tile.subtitle)",
       {"Explore free lectures, videos, audio recordings, and other materials from leading universities, schools, "
        "and institutions.",
        "Enroll in free, structured courses by esteemed educators from around the world.",
        "Link to any materials from Corvane or upload your own, host discussions with students, and post "
        "assignments."}},
      {"app/Controllers/Teacher/EDAddCourseStep2View.cpp", "EDAddCourseStep2View_text(title)",
       {"Institution", "Level", "Language", "Category", "Subcategory", "Course Type", "License"}},
      {"app/Controllers/Teacher/EDAddCourseStep2View.cpp", "placeholder",
       {"Choose an Institution", "Choose a Level", "Choose a Language", "Choose a Category", "Optional",
        "Choose a Type", "Choose a License"}},
      {"app/Controllers/Teacher/EDCourseTypePickerView.cpp", "NSLocalizedString(QStringLiteral(\"Self-Paced\"))",
       {"Self-Paced"}},
      {"app/Controllers/Teacher/EDCourseTypePickerView.cpp", "NSLocalizedString(QStringLiteral(\"In-Session\"))",
       {"In-Session"}},
      {"app/Teacher/LMRGenericProperty.cpp", "name()", {}, "names the server sends, shown as sent without a text"},
      {"app/Teacher/LMRMaterial.cpp",
       "QLatin1String(title)",
       {"materials", "audio", "videos", "books", "documents", "apps", "images", "web links"}},
      {"platform/StoreUI/KUNetworkLockoutViewController.cpp",
       "key",
       {"KUNetworkLockout/NETWORK_LOCKOUT_OFFLINE_TITLE", "KUNetworkLockout/NETWORK_LOCKOUT_FAILED_TITLE"}},
      {"app/Model/EDMaterial.cpp",
       "names->padName && QVDeviceIsPadIdiom() ? names->padName : names->name",
       {"Books", "Videos", "Audio", "Apps", "Apps~ipad", "Documents", "Web Links", "Web Links~ipad", "Images", "All"}},
      {"app/Model/EDMaterial.cpp",
       "names->singular",
       {"Book", "Video", "Audio File", "App", "Document", "Web Link", "Image", "All"}},
      {"app/Model/EDMaterial.cpp",
       "names->get",
       {"Get Book", "Get Video", "Get Audio", "Get App", "Get Document", "Get Link", "Get Image", "Get All"}},
      {"app/Controllers/Notebook/EDEnhancedNotebookViewController.cpp",
       "QString::fromLatin1(EDEnhancedNotebookViewController_tabNames[index])",
       {"Info", "Posts", "Notes", "Materials"}},
      {"app/Controllers/Library/EDEmptyBookshelfButton.cpp",
       "QString::fromLatin1(look.messageKey)",
       {"Bookshelf_Empty_Shelf_Message", "Bookshelf_Empty_Shelf_Message_Phone"}},
      {"app/Controllers/Notes/EDNoNotesView.cpp",
       "b.title",
       {"Course Notes", "Localizable/Audio/Video Notes", "Audio Notes", "Video Notes", "Book Notes"}},
      {"app/Controllers/Notes/EDNoNotesView.cpp",
       "b.subtitle",
       {"Tap the compose button above to add a note for this course.",
        "Tap the Notes button when playing a video to create a video note.",
        "Tap the compose button above to add an audio note to your course.",
        "Tap the compose button above to add a video note to your course.",
        "View and edit your Paginet notes for books in this course."}},
      {"library/Accessibility/QVAccessibilityUtilities.cpp", "keyParts.join(u'.')",
       expand(QStringLiteral("QVAccessibility/%1"),
              {{QStringLiteral("seconds.singular"), QStringLiteral("seconds.plural"),
                QStringLiteral("minutes.singular"), QStringLiteral("minutes.plural"), QStringLiteral("hours.singular"),
                QStringLiteral("hours.plural"), QStringLiteral("minutes.singular.seconds.singular"),
                QStringLiteral("minutes.singular.seconds.plural"), QStringLiteral("minutes.plural.seconds.singular"),
                QStringLiteral("minutes.plural.seconds.plural")}}) +
           expand(QStringLiteral("QVAccessibility/hours.%1%2%3"),
                  {{QStringLiteral("singular"), QStringLiteral("plural")},
                   {QString(), QStringLiteral(".minutes.singular"), QStringLiteral(".minutes.plural")},
                   {QString(), QStringLiteral(".seconds.singular"), QStringLiteral(".seconds.plural")}})},
      {"library/Accessibility/QVLibraryOverlays.cpp", "keys[tag]",
       {QStringLiteral("QVAccessibility/highlight.color.yellow"), QStringLiteral("QVAccessibility/highlight.color.green"),
        QStringLiteral("QVAccessibility/highlight.color.blue"), QStringLiteral("QVAccessibility/highlight.color.pink"),
        QStringLiteral("QVAccessibility/highlight.underline")}},
      {"library/AssetsEngine/Annotations/AEHighlightColorEditorController.cpp",
       "QStringLiteral(\"Bookmark_Color_\") + word",
       expand(QStringLiteral("Bookmark_Color_%1"), {highlightColors})},
  };
  const QMap<QString, QList<Site>> names = withIndirect(found, indirect, QStringLiteral("Localizable"));

  QStringList missing;
  for (auto it = names.cbegin(); it != names.cend(); ++it) {
    const QString table = it.key().section(u'/', 0, 0), key = it.key().section(u'/', 1);
    if (!tables.value(table).contains(key))
      missing << QStringLiteral("%1 \"%2\" (%3)").arg(table, key, describe(it.value()));
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.size() << " keys without a text:\n"
                                 << missing.join(u'\n').toStdString();
}

TEST(ResourceNamesTest, EveryImageNameHasAPicture) {
  const QDir resources(sourceRoot() + QStringLiteral("/resources"));
  // A picture answers its name with any scale or device suffix and either extension.
  QSet<QString> pictures;
  static const QRegularExpression variant(QStringLiteral(R"((@[0-9]x)?(~[a-z]+)?\.(png|jpg|jpeg)$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  for (const QString &name : resources.entryList(QDir::Files)) {
    const auto m = variant.match(name);
    if (!m.hasMatch()) continue;
    pictures << name << name.left(m.capturedStart()) << name.left(m.capturedStart()) + u'.' + m.captured(3);
  }

  const QList<Lookup> lookups{{QStringLiteral("imageNamed"), 0, -1, {}, {}},
                              {QStringLiteral("uncachedImageNamed"), 0, -1, {}, {}},
                              {QStringLiteral("interfaceIdiomaticImageNamed"), 0, -1, {}, {}}};
  const auto tableOf = [](const QStringList &, const Lookup &lookup) {
    // The idiomatic lookup tries the name with "Pad" or "Phone" first, then the plain name.
    return lookup.function == QLatin1String("interfaceIdiomaticImageNamed") ? QStringLiteral("idiomatic") : QString();
  };
  // The toolkit's own images are none of ours: that lookup answers nil by design.
  const QSet<QString> skipped{QStringLiteral("app/Shell/Controllers/UIImage+SPI_UIImage.cpp")};
  const Found found = collect(sources(), lookups, skipped, tableOf);
  ASSERT_GT(found.names.size(), 50) << "the scan found too few names to be reading the sources";

  const QStringList devices{QStringLiteral("iphone"), QStringLiteral("ipad")};
  const QStringList kinds{QStringLiteral("video"),  QStringLiteral("audio"),      QStringLiteral("app"),
                          QStringLiteral("book"),   QStringLiteral("image"),      QStringLiteral("link"),
                          QStringLiteral("pdf"),    QStringLiteral("slidara"),    QStringLiteral("scriptel"),
                          QStringLiteral("tabulon"), QStringLiteral("word"),      QStringLiteral("powerpoint"),
                          QStringLiteral("excel"),  QStringLiteral("rtf"),        QStringLiteral("txt")};
  const QStringList teacherKinds = kinds + QStringList{QStringLiteral("doc"), QStringLiteral("generic")};
  const QStringList templates{QStringLiteral("Cream"), QStringLiteral("Gray"), QStringLiteral("Night")};
  // The end variant is drawn for the arrows above and below only.
  const QStringList popovers =
      expand(QStringLiteral("UIPopoverView%1BackgroundArrow%2%3"),
             {templates, {QStringLiteral("Up"), QStringLiteral("Down")}, {QString(), QStringLiteral("Right")}}) +
      expand(QStringLiteral("UIPopoverView%1BackgroundArrowSide"), {templates});
  const QStringList highlightColors{QStringLiteral("Yellow"), QStringLiteral("Green"),  QStringLiteral("Blue"),
                                    QStringLiteral("Pink"),   QStringLiteral("Purple"), QStringLiteral("Underline")};
  const QStringList nights{QString(), QStringLiteral("-Night")};
  const QStringList highlightSizes{QStringLiteral("_100"), QStringLiteral("_442"), QString()};
  const QStringList variants{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
  const QStringList speeds{"1", "05", "15", "2", "125"};
  QStringList speedImages, whiteSpeedImages;
  for (const QString &speed : speeds) {
    speedImages << "av_speed" + speed;
    whiteSpeedImages << "av_speed_white" + speed;
  }
  const std::vector<IndirectNames> indirect{
      {"app/Controllers/Player/EDAECommunicator.cpp", "kEDAEMissingArtworkImageName", {"Lumora-missing-768.jpg"}},
      {"app/Controllers/Teacher/Import/EDStoreRatingStars.cpp",
       "EDStoreRatingStars::imageNameForProperties(properties, star)",
       {"StarEmpty", "StarFull", "StarHalf", "StarEmptySelected", "StarFullSelected", "StarHalfSelected",
        "LargeStarEmpty", "LargeStarFull", "LargeStarHalf", "LargeStarEmptySelected", "LargeStarFullSelected",
        "LargeStarHalfSelected", "SmallStarEmpty", "SmallStarFull", "SmallStarHalf", "SmallStarEmptySelected",
        "SmallStarFullSelected", "SmallStarHalfSelected"}},
      {"app/Controllers/Player/EDAVViewController.cpp", "EDAVViewController_speedImage(m_playbackRate, false)",
       speedImages},
      {"app/Controllers/Player/EDAVViewController.cpp", "EDAVViewController_speedImage(m_playbackRate, true)",
       whiteSpeedImages},
      {"app/Controllers/Posts/EDPostsUberBrowseViewController.cpp", "imageForBrowseByRow(row)",
       {"sidebar_posts", "sidebar_assignment", "sidebar_discussions"}},
      {"app/Model/EDMaterial.cpp",
       "name",
       QStringList{"media_mini_book", "media_mini_video", "media_mini_audio", "media_mini_app", "media_mini_doc",
                   "media_mini_link", "media_mini_image", "iconMedBooks", "iconMedVideo", "iconMedAudio",
                   "iconMedApps", "iconMedDocs", "iconMedLinks", "iconMedImages", "iconMaterials"} +
           expand(QStringLiteral("mat-thumb_%1_%2"), {devices, kinds})},
      {"app/Model/EDDiscussionItem.cpp", "kPlaceholderAuthorImageName", {"placeholder_profile_sq"}},
      {"app/Shell/Root/EDWelcomeViewController.cpp",
       "QString::fromLatin1(tile.image)",
       {"icon_moviebook.png", "icon_courses.png", "icon_buildcourses.png"}},
      {"library/Views/QVLustrelAnimator.cpp", "*name", {}, "the layer names of an animation file; its own test"},
      {"library/Views/QVPopoverView.cpp", "name", popovers},
      {"library/Views/QVPopoverBackgroundView.cpp", "name", popovers},
      {"library/Bookshelf/QVLibraryViewController.cpp",
       "QStringLiteral(\"QVLibraryViewSwitchGrid\") + look",
       {"QVLibraryViewSwitchGridSolid", "QVLibraryViewSwitchGridEtched"}},
      {"library/Bookshelf/QVLibraryViewController.cpp",
       "QStringLiteral(\"QVLibraryViewSwitchList\") + look",
       {"QVLibraryViewSwitchListSolid", "QVLibraryViewSwitchListEtched"}},
      {"app/Shell/Root/EDStartupController.cpp",
       "launchImageName() + QStringLiteral(\".png\")",
       {"LaunchImage-700-Landscape@2x~ipad.png", "LaunchImage-700-Portrait@2x~ipad.png",
        "LaunchImage-700-Landscape~ipad.png", "LaunchImage-700-Portrait~ipad.png",
        "LaunchImage-800-Landscape-736h@3x.png", "LaunchImage-800-Portrait-736h@3x.png",
        "LaunchImage-800-667h@2x.png", "LaunchImage-700-568h@2x.png", "LaunchImage-700@2x.png"}},
      {"app/Teacher/LMRMaterial.cpp",
       "defaultThumbnailNameForType(type)",
       expand(QStringLiteral("mat-thumb_%1_%2"), {devices, teacherKinds})},
      {"app/Teacher/LMRMaterial.cpp", "defaultThumbnailNameFromFileExtension(extension)", {},
       "the same thumbnails as by type"},
      {"library/Themes/QVTheme.cpp",
       "baseName + suffix",
       expand(QStringLiteral("nav-button-%1%2"), {{QStringLiteral("delete"), QStringLiteral("done")},
                                                  {QString(), QStringLiteral("-iPhone-Landscape"),
                                                   QStringLiteral("-press"),
                                                   QStringLiteral("-press-iPhone-Landscape")}})},
      {"library/Views/UIImage+QVAdditions.cpp", "idiomatic", {}, "the idiomatic lookup: its callers are checked"},
      {"app/Shell/Tables/EDCellSimpleIcon.cpp", "iconName", {}, "icons named by the rows' data: the type table's, above"},
      {"library/AssetsEngine/Annotations/AEAnnotationTheme.cpp",
       "name",
       expand(QStringLiteral("AEMarginNote%1%2"), {highlightColors, nights})},
      {"library/AssetsEngine/Annotations/AEHighlightColorEditorController.cpp",
       "name",
       expand(QStringLiteral("HighlightingMenu-%1%2.png"), {highlightColors, nights}) +
           expand(QStringLiteral("highlight-palette-%1%2.png"), {highlightColors, nights}) +
           expand(QStringLiteral("NoteGlyph_%1%2.png"), {highlightColors, nights})},
      {"library/AssetsEngine/Annotations/AEHighlightRenderingController.cpp",
       "p_highlightMaskFileForHighlightLine(line, L.size.width, highlight->vertical())",
       expand(QStringLiteral("AEHighlightMask%1-%2"), {highlightSizes, variants})},
      {"library/AssetsEngine/Annotations/AEHighlightRenderingController.cpp",
       "p_striationFileForHighlightLine(line, L.size.width, highlight->vertical())",
       expand(QStringLiteral("AEHighlightStriations%1-%2"), {highlightSizes, variants})},
      {"library/AssetsEngine/Annotations/AEHighlightRenderingController.cpp",
       "p_underlineFileForHighlightLine(line, invertedContent, highlight->vertical())",
       expand(QStringLiteral("AEUnderline-%1%2"), {variants.mid(0, 3), nights})},
  };
  const QMap<QString, QList<Site>> names = withIndirect(found, indirect, QString());

  QStringList missing;
  for (auto it = names.cbegin(); it != names.cend(); ++it) {
    QString name = it.key();
    const bool idiomatic = name.startsWith(QLatin1String("idiomatic/"));
    if (idiomatic) name = name.mid(10);
    const bool present = pictures.contains(name) ||
                         (idiomatic && (pictures.contains(name + QLatin1String("Pad")) ||
                                        pictures.contains(name + QLatin1String("Phone"))));
    if (!present) missing << QStringLiteral("\"%1\" (%2)").arg(name, describe(it.value()));
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.size() << " images without a picture:\n"
                                 << missing.join(u'\n').toStdString();
}

// A link becomes a material: link entry prefilled from the pasteboard, its address checks and the
// server's preview, the web-link form filled from it and its Add into the open course or the
// teacher's library with every answer, the edit mode's Save, and the contract of the material
// notifications around each dismissal.

#include "ImportScreensTest.h"
#include "../TeacherTaps.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"
#include "Controllers/Teacher/Import/EDEnhancedLinkViewController.h"
#include "Controllers/Teacher/Import/EDStoreLinkViewController.h"
#include "Teacher/LMRMaterialService.h"

#include "Foundation/NSThread.h"
#include "Services/Pasteboard/UIPasteboard.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <thread>

using namespace lumora::test;

class EDLinkImportTest : public ImportScreensTest {
protected:
  void SetUp() override {
    ImportScreensTest::SetUp();
    UIPasteboard::useMemoryPasteboard(true);
    UIPasteboard::generalPasteboard()->setString(QString());
  }
  void TearDown() override {
    UIPasteboard::generalPasteboard()->setString(QString());
    UIPasteboard::useMemoryPasteboard(false);
    ImportScreensTest::TearDown();
  }

  std::shared_ptr<EDEnhancedLinkViewController> showLinkEntry() {
    entry = std::make_shared<EDEnhancedLinkViewController>();
    delegate = delegateLogging();
    entry->setDelegate(delegate);
    navigation = present(entry);
    return entry;
  }
  void tap(const UIViewPtr &view) { tapMiddleOfView(view, [this](double s) { advance(s); }); }
  void typeAddress(const QString &text) {
    tap(entry->urlField());
    UIEventGenerator(window).typeText(text);
    processEvents();
  }
  // The address the last scan asked for (the client escapes it twice).
  QString scannedAddress() const {
    QString address;
    for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      if (r.path.endsWith(QLatin1String("/scan"))) {
        const QString twice = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("pageUrl")).toString();
        address = QUrl::fromPercentEncoding(QUrl::fromPercentEncoding(twice.toUtf8()).toUtf8());
      }
    return address;
  }
  std::shared_ptr<EDEnhancedLinkMetadataViewController> enterAndReachForm(const QString &address) {
    typeAddress(address);
    tap(entry->enterButton()->view());
    if (!runUntil([&] { return navigation->topViewController() != entry; }, 0.1)) return nullptr;
    settle();
    return std::dynamic_pointer_cast<EDEnhancedLinkMetadataViewController>(navigation->topViewController());
  }

  std::shared_ptr<EDEnhancedLinkViewController> entry;
  std::shared_ptr<Delegate> delegate;
  std::shared_ptr<EDModalNavigationViewController> navigation;
};

// What the pasteboard holds decides the field when the screen opens: a URL object always, text
// only when it has a scheme and a host.
TEST_F(EDLinkImportTest, LinkEntryTakesOnlyAddressesFromThePasteboard) {
  struct Case {
    const char *text;
    bool asURL;
    const char *field;
  } cases[] = {
      {"https://www.other.test/a", true, "https://www.other.test/a"},
      {"https://www.other.test/b", false, "https://www.other.test/b"},
      {"www.other.test/c", false, ""},
      {"mailto:someone", false, ""},
      {"", false, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    if (c.asURL)
      UIPasteboard::generalPasteboard()->setURL(NSURL::URLWithString(QLatin1String(c.text)));
    else
      UIPasteboard::generalPasteboard()->setString(QLatin1String(c.text));
    const auto screen = std::make_shared<EDEnhancedLinkViewController>();
    screen->view();
    EXPECT_EQ(screen->urlField()->text(), QLatin1String(c.field));
    EXPECT_EQ(screen->enterButton()->isEnabled(), *c.field != 0);
    EXPECT_EQ(screen->navigationItem()->title(), "Enter a Link");
  }
}

// Typing keeps Enter to addresses with something in them; the address sent is trimmed and given
// "http://" when it lacks a scheme or a host; white space or a control character inside it is
// refused with an alert and nothing is sent.
TEST_F(EDLinkImportTest, EnterSendsTrimmedCompletedAddressesOnly) {
  openCourse();
  showLinkEntry();
  EXPECT_FALSE(entry->enterButton()->isEnabled());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("import-link-entry"), QStringLiteral("teacher")));
  typeAddress(QStringLiteral("   "));
  EXPECT_FALSE(entry->enterButton()->isEnabled()) << "white space alone is never sent as \"http://\"";
  entry->urlField()->setText(QString());

  struct Refused {
    const char *typed;
  } refused[] = {{"www.other.test/a page"}, {"www.other.test/a\tpage"}, {"www.other.test/a\u0007page"}};
  server->clearRequests();
  for (const auto &r : refused) {
    SCOPED_TRACE(r.typed);
    entry->urlField()->setText(QString::fromUtf8(r.typed));
    entry->textFieldChanged();
    entry->didTapEnterLink();
    QString message;
    ASSERT_TRUE(closeAlert(0, nullptr, &message));
    EXPECT_EQ(message, "This is not a valid URL. Try again.");
    EXPECT_FALSE(entry->isChecking());
    EXPECT_TRUE(entry->urlField()->isEnabled());
  }
  EXPECT_EQ(scannedAddress(), QString()) << "nothing was sent";

  // Leading and trailing white space goes without a word; no scheme or no host gets the prefix.
  entry->urlField()->setText(QStringLiteral(" \n www.other.test/cells  "));
  entry->textFieldChanged();
  tap(entry->enterButton()->view());
  ASSERT_TRUE(runUntil([&] { return navigation->topViewController() != entry; }, 0.1));
  EXPECT_EQ(scannedAddress(), "http://www.other.test/cells");
}

TEST_F(EDLinkImportTest, AnAddressWithSchemeAndHostGoesAsTyped) {
  showLinkEntry();
  ASSERT_TRUE(enterAndReachForm(QStringLiteral("https://www.other.test/Cells?x=1")));
  EXPECT_EQ(scannedAddress(), "https://www.other.test/Cells?x=1");
}

// A failed check (500, an answer that is no JSON) says so and leaves the screen as it was, to be
// tried again.
TEST_F(EDLinkImportTest, AFailedCheckReturnsToIdleWithAnAlert) {
  showLinkEntry();
  const QString scan = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/scan");
  for (const auto &fault : {teacherFault(TeacherErrorScenario::ServerError), FixtureFault::withStatus(200, "<html>")}) {
    server->clearFaults();
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", scan, fault);
    typeAddress(QStringLiteral("www.other.test/x"));
    tap(entry->enterButton()->view());
    EXPECT_TRUE(entry->isChecking());
    EXPECT_FALSE(entry->urlField()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
    QString message;
    ASSERT_TRUE(closeAlert(0, nullptr, &message));
    EXPECT_EQ(message, "Unable to check this link. Please try again later.");
    EXPECT_FALSE(entry->isChecking());
    EXPECT_TRUE(entry->urlField()->isEnabled());
    EXPECT_TRUE(entry->enterButton()->isEnabled());
    EXPECT_FALSE(entry->navigationItem()->titleView());
    EXPECT_EQ(navigation->topViewController(), entry);
    entry->urlField()->setText(QString());
  }
}

// Cancel posts the nil selection while the dismissal runs and tells the delegate only once it has
// finished.
TEST_F(EDLinkImportTest, CancelPostsNilThenTellsTheDelegate) {
  showLinkEntry();
  tap(entry->cancelButton()->view());
  EXPECT_EQ(posted, QStringList{"didSelectMaterial(nil)"});
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, (QStringList{"didSelectMaterial(nil)", "dismissed"}));
}

// The preview fills the form: the title (or, without one, the address) as the name, the host as
// author, the link, and the description's text; the feed row only for a feed in an open course and
// never for a post; Add files the link in the course and the student's next sync has it.
TEST_F(EDLinkImportTest, AWebPageIsAddedToTheCourse) {
  openCourse();
  showLinkEntry();
  const auto form = enterAndReachForm(QStringLiteral("www.other.test/cells"));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->nameField()->text(), "Page on www.other.test");
  EXPECT_EQ(form->authorField()->text(), "www.other.test");
  EXPECT_EQ(form->urlField()->text(), "http://www.other.test/cells");
  EXPECT_TRUE(form->navigationItem()->hidesBackButton());
  EXPECT_FALSE(form->rssWrapper()->superview()) << "a web page offers no subscription";
  EXPECT_TRUE(form->isCourseMaterial());
  EXPECT_TRUE(form->addButton()->isEnabled());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("import-web-link-add"), QStringLiteral("teacher")));

  // A name of spaces alone keeps Add off.
  form->nameField()->setText(QStringLiteral("  \t "));
  form->validateNameField();
  EXPECT_FALSE(form->addButton()->isEnabled());
  form->nameField()->setText(QStringLiteral("Cells \"up close\""));
  form->descriptionTextView()->setText(QStringLiteral("Seen <b>up close</b> & \"live\""));
  form->validateNameField();
  ASSERT_TRUE(form->addButton()->isEnabled());
  server->clearRequests();
  tap(form->addButton()->view());
  EXPECT_FALSE(form->addButton()->isEnabled());
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, (QStringList{"didAddMaterial(Cells \"up close\")", "dismissed"}));
  EXPECT_TRUE(serverCourseMaterialNames().contains("Cells \"up close\""));
  bool descriptionSent = false;
  for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
    if (r.method == "POST" && r.path.endsWith(QLatin1String("/materials")))
      descriptionSent |= QJsonDocument::fromJson(r.body).object().value(QStringLiteral("description")).toString() ==
                         QStringLiteral("Seen up close & \"live\"");
  EXPECT_TRUE(descriptionSent) << "quotes stay; the markup goes";

  // What a student's next sync of the course is served: the new material among its changes.
  ASSERT_TRUE(server->scenario().hasCourse(QStringLiteral("c1")));
  bool logged = false;
  for (const auto &change : server->scenario().course(QStringLiteral("c1")).changeLog()) {
    const auto c = change.toMap();
    logged |= c.value(QStringLiteral("put")) == "materials" &&
              c.value(QStringLiteral("record")).toMap().value(QStringLiteral("name")) == "Cells \"up close\"";
  }
  EXPECT_TRUE(logged);
}

// The answers to an add into the course, each with what is posted around the dismissal: a 409 for
// a link the course lists gives "materialAlreadyExists"; for one the local course does not list,
// the material joins the local list and "didAddMaterial" goes out; a 500 dismisses, alerts, and
// posts the nil selection only when the alert is closed.
TEST_F(EDLinkImportTest, CourseAddAnswersPostTheirNotifications) {
  openCourse();
  const auto addThroughForm = [&](const QString &address) {
    posted.clear();
    showLinkEntry();
    const auto form = enterAndReachForm(address);
    if (!form) return false;
    tap(form->addButton()->view());
    return dismissed();
  };
  ASSERT_TRUE(addThroughForm(QStringLiteral("https://www.other.test/genes")));
  ASSERT_EQ(posted.size(), 2);
  openCourse(); // the refetched course lists it

  ASSERT_TRUE(addThroughForm(QStringLiteral("https://www.other.test/genes")));
  EXPECT_EQ(posted, (QStringList{"materialAlreadyExists(Page on www.other.test)", "dismissed"}));

  // A conflict over a material the course does not list: it joins the local list.
  const QString post = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/c1/materials");
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", post,
                   FixtureFault::withStatus(409, QJsonDocument::fromVariant(QVariantMap{
                                                     {"externalId", "X-unlisted"},
                                                     {"name", "Elsewhere"},
                                                     {"mediaType", "web"},
                                                     {"contentReference", "https://www.other.test/elsewhere"}})
                                                     .toJson()));
  ASSERT_TRUE(addThroughForm(QStringLiteral("https://www.other.test/elsewhere")));
  EXPECT_EQ(posted, (QStringList{"didAddMaterial(Elsewhere)", "dismissed"}));
  const auto listed = LMRQXSession::currentCourse()->materials();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const auto &m) { return m->externalId() == "X-unlisted"; }));

  server->clearFaults();
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", post, teacherFault(TeacherErrorScenario::ServerError));
  ASSERT_TRUE(addThroughForm(QStringLiteral("https://www.other.test/failing")));
  EXPECT_EQ(posted, QStringList{"dismissed"}) << "nothing until the alert is closed";
  QString title, message;
  ASSERT_TRUE(closeAlert(0, &title, &message));
  EXPECT_EQ(title, "Server is unavailable.");
  EXPECT_EQ(message, "Unable to add web link. Please try again later.");
  EXPECT_EQ(posted, (QStringList{"dismissed", "didSelectMaterial(nil)"}));
}

// With no course open the link goes into the teacher's library: 500 alerts under a title, 409 says
// nothing, any other failure alerts without one; each alert's close posts the nil selection.
TEST_F(EDLinkImportTest, LibraryAddAnswers) {
  const QString path = QLatin1String(TeacherFixturePath::kBase) +
                       QStringLiteral("/teachers/%1/materials").arg(teacher.store.dsid);
  struct Case {
    std::optional<TeacherErrorScenario> fault;
    const char *alertTitle; // null: no alert
    QStringList posts;
  } cases[] = {
      {std::nullopt, nullptr, {"didAddMaterial(Page on www.other.test)", "dismissed"}},
      {TeacherErrorScenario::ServerError, "Server is unavailable.", {"dismissed", "didSelectMaterial(nil)"}},
      {TeacherErrorScenario::Conflict, nullptr, {"dismissed"}},
      {TeacherErrorScenario::NotFound, "", {"dismissed", "didSelectMaterial(nil)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.posts.join(u' ').toStdString());
    server->clearFaults();
    if (c.fault) server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", path, teacherFault(*c.fault));
    posted.clear();
    showLinkEntry();
    const auto form = enterAndReachForm(QStringLiteral("www.other.test/library"));
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isCourseMaterial());
    tap(form->addButton()->view());
    ASSERT_TRUE(dismissed());
    if (c.alertTitle) {
      QString title;
      ASSERT_TRUE(closeAlert(0, &title));
      EXPECT_EQ(title, QLatin1String(c.alertTitle));
    } else {
      EXPECT_FALSE(alertShown());
    }
    EXPECT_EQ(posted, c.posts);
  }
}

// Edit mode: Save waits for a change of a field or of the explicit flag; a failed save keeps the
// form editable with an alert; a saved one posts the server's material and dismisses, the edits
// having gone into a copy until then.
TEST_F(EDLinkImportTest, EditModeSavesOnlyChangesAndSurvivesAFailure) {
  openCourse();
  // A web link of the teacher's library to edit.
  LMRMaterialPtr material;
  auto preview = std::make_shared<LMRURLPreview>();
  preview->setFinalUrl(QStringLiteral("https://www.other.test/edit"));
  preview->setTitle(QStringLiteral("Leaves"));
  preview->setMaterialOrigin(QStringLiteral("web"));
  preview->setMaterialType(QStringLiteral("WEB_LINK"));
  bool made = false;
  LMRMaterialService().createAndAddMaterialToTeacherFromURL(preview, QStringLiteral("Plain"),
                                                            [&](const LMRMaterialPtr &m, const NSErrorPtr &) {
                                                              material = m;
                                                              made = true;
                                                            });
  ASSERT_TRUE(runUntil([&] { return made; }, 0));
  ASSERT_TRUE(material);

  auto form = std::make_shared<EDEnhancedLinkMetadataViewController>();
  form->setIsEditingMaterial(true);
  form->setMaterial(material);
  form->setNameFieldText(material->name());
  form->setAuthorFieldText(material->artistName());
  form->setLinkFieldText(material->contentReference());
  form->setDescriptionFieldText(material->description());
  navigation = present(form);
  EXPECT_EQ(form->navigationItem()->rightBarButtonItems().front(), form->saveButton());
  EXPECT_FALSE(form->explictButton()->isHidden());
  EXPECT_FALSE(form->saveButton()->isEnabled()) << "nothing changed yet";
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("import-web-link-edit"), QStringLiteral("teacher")));

  form->explicitMaterialSwitch()->setOn(!material->isExplicit().toBool());
  form->explicitChanged();
  EXPECT_TRUE(form->saveButton()->isEnabled());

  form->nameField()->setText(QStringLiteral("Leaves, revised"));
  form->urlField()->setText(QString());
  form->validateNameField();
  ASSERT_TRUE(form->saveButton()->isEnabled());

  const QString put = QLatin1String(TeacherFixturePath::kBase) +
                      QStringLiteral("/teachers/%1/materials/%2").arg(teacher.store.dsid).arg(material->externalId());
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", put, teacherFault(TeacherErrorScenario::ServerError));
  tap(form->saveButton()->view());
  EXPECT_FALSE(form->saveButton()->isEnabled()) << "one save at a time";
  ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
  QString title;
  ASSERT_TRUE(closeAlert(0, &title));
  EXPECT_EQ(title, "Server is unavailable.");
  EXPECT_EQ(form->loadingView()->layer()->opacity(), 0);
  EXPECT_TRUE(form->saveButton()->isEnabled());
  EXPECT_EQ(form->nameField()->text(), "Leaves, revised");
  EXPECT_EQ(material->name(), "Leaves") << "the failed edit went into a copy";
  EXPECT_TRUE(root->presentedViewController());

  server->clearFaults();
  posted.clear();
  tap(form->saveButton()->view());
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, QStringList{"editMetadataDidUpdateMaterial(Leaves, revised)"});
  EXPECT_EQ(form->material()->contentReference(), "https://www.other.test/edit") << "an empty link keeps the address";
}

// Observers of the import notifications do their screen work on the main thread, whichever
// thread posted.
TEST_F(EDLinkImportTest, ObserversRunOnTheMainThread) {
  std::vector<bool> onMain;
  const auto token = EDMaterialImport::observeOnMain(kLMRDidAddMaterialNotification, [&](const NSNotification &) {
    onMain.push_back(NSThread::isMainThread());
  });
  EDMaterialImport::post(kLMRDidAddMaterialNotification);
  EXPECT_EQ(onMain, std::vector<bool>{true}) << "from the main thread: at once";
  std::thread poster([] { EDMaterialImport::post(kLMRDidAddMaterialNotification); });
  poster.join();
  EXPECT_EQ(onMain.size(), 1u) << "from another thread: on a later turn of the main queue";
  ASSERT_TRUE(runUntil([&] { return onMain.size() == 2; }, 0));
  EXPECT_TRUE(onMain.back());
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// A store link reaches the review card through link entry.
class EDStoreLinkReviewTest : public EDLinkImportTest {
protected:
  void SetUp() override {
    EDLinkImportTest::SetUp();
    StoreFixtureItem item;
    item.id = 7301;
    item.kind = QStringLiteral("ebook");
    item.name = QStringLiteral("Light and Colour: A Field Guide to Everyday Optics for Curious Readers");
    item.record = {{"artistName", "Iris Halden"},
                   {"description", "A <b>bold</b> tour of &quot;light&quot; &amp; lenses &lt;3"},
                   {"artwork", QVariantList{QVariantMap{{"url", "https://cdn1.lumora-cdn.test/media/teacher/optics.jpg"}}}}};
    server->scenario().catalogue()->addItem(item);
    StoreFixtureItem bare;
    bare.id = 7302;
    bare.kind = QStringLiteral("song");
    bare.name = QStringLiteral("Prism");
    bare.record = {{"artistName", "The Spectra"}};
    server->scenario().catalogue()->addItem(bare);
  }
  std::shared_ptr<EDStoreLinkViewController> reachReview(std::uint64_t id) {
    showLinkEntry();
    typeAddress(QStringLiteral("https://store.lumora.test/item/%1").arg(id));
    tap(entry->enterButton()->view());
    if (!runUntil([&] { return navigation->topViewController() != entry; }, 0.1)) return nullptr;
    settle();
    return std::dynamic_pointer_cast<EDStoreLinkViewController>(navigation->topViewController());
  }
  // The description of the last material POST; null when it sent none.
  QString sentDescription() const {
    QString description;
    for (const auto &r : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      if (r.method == "POST" && r.path.endsWith(QLatin1String("/materials"))) {
        const QJsonValue value = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("description"));
        description = value.isString() ? value.toString() : QString();
      }
    return description;
  }
};

// The card shows the store's title (two lines at most), author, artwork and the converted
// description; Add in a course sends the empty description, files the item in the course, and the
// student's next sync has it.
TEST_F(EDStoreLinkReviewTest, TheCardShowsTheItemAndAddsItToTheCourse) {
  openCourse();
  const auto review = reachReview(7301);
  ASSERT_TRUE(review);
  EXPECT_EQ(review->navigationItem()->title(), "Review Store Link");
  EXPECT_TRUE(review->navigationItem()->hidesBackButton());
  EXPECT_EQ(review->navigationTitle()->numberOfLines(), 2);
  EXPECT_LE(review->navigationTitle()->frame().size.height, 2 * 20.0) << "a long title is cut at two lines";
  EXPECT_EQ(review->storeAuthor()->text(), "Iris Halden");
  EXPECT_EQ(review->descriptionTextView()->text(), "A bold tour of \"light\" & lenses <3");
  EXPECT_TRUE(review->emptyDescription()->isHidden());
  EXPECT_EQ(review->metadataWrapper()->frame().size.height, 355);
  ASSERT_TRUE(runUntil([&] { return bool(review->storeImage()->image()); }, 0.1));
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("import-store-review"), QStringLiteral("teacher")));

  server->clearRequests();
  tap(review->addButton()->view());
  EXPECT_FALSE(review->addButton()->isEnabled()) << "a second tap sends nothing";
  ASSERT_TRUE(dismissed());
  ASSERT_EQ(posted.size(), 1);
  EXPECT_EQ(posted[0], "didAddMaterial(" + review->previewUrl()->title() + ")") << "named by the server from the store";
  EXPECT_EQ(sentDescription(), QStringLiteral(""));
  EXPECT_FALSE(sentDescription().isNull());
  bool logged = false;
  for (const auto &change : server->scenario().course(QStringLiteral("c1")).changeLog()) {
    const auto record = change.toMap().value(QStringLiteral("record")).toMap();
    logged |= change.toMap().value(QStringLiteral("put")) == "materials" &&
              record.value(QStringLiteral("contentReference")) == "7301";
  }
  EXPECT_TRUE(logged) << "the student's next sync receives the store item";
}

// Without a description the card says so; outside a course Add goes to the teacher's library and
// sends no description at all.
TEST_F(EDStoreLinkReviewTest, NoDescriptionAndTheLibraryAdd) {
  const auto review = reachReview(7302);
  ASSERT_TRUE(review);
  EXPECT_FALSE(review->emptyDescription()->isHidden());
  EXPECT_EQ(review->emptyDescription()->text(), "No description");
  EXPECT_TRUE(review->descriptionTextView()->text().isEmpty());
  server->clearRequests();
  tap(review->addButton()->view());
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, QStringList{"didAddMaterial(Prism)"});
  EXPECT_TRUE(sentDescription().isNull());
  bool inLibrary = false;
  for (const auto &m : materials->library(teacher.store.dsid))
    inLibrary |= m.toMap().value(QStringLiteral("name")) == "Prism";
  EXPECT_TRUE(inLibrary);
}

// Every way the card ends: what is posted, and whether it comes only once the flow has closed.
TEST_F(EDStoreLinkReviewTest, OutcomesPostAroundTheDismissal) {
  const QString course = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/c1/materials");
  const QString library = QLatin1String(TeacherFixturePath::kBase) +
                          QStringLiteral("/teachers/%1/materials").arg(teacher.store.dsid);
  const QByteArray unlisted = QJsonDocument::fromVariant(QVariantMap{{"externalId", "X-elsewhere"},
                                                                     {"name", "Elsewhere"},
                                                                     {"mediaType", "song"},
                                                                     {"contentReference", "7302"}})
                                  .toJson();
  struct Case {
    const char *name;
    bool inCourse;
    std::optional<FixtureFault> fault;
    bool cancel;
    QStringList beforeDismissal, after;
  } cases[] = {
      {"409 unlisted", true, FixtureFault::withStatus(409, unlisted), false, {"didAddMaterial(Elsewhere)"}, {}},
      {"500 in course", true, teacherFault(TeacherErrorScenario::ServerError), false, {}, {"didErrorOut(500)"}},
      {"404 in library", false, teacherFault(TeacherErrorScenario::NotFound), false, {}, {"didErrorOut(404)"}},
      {"cancel", false, std::nullopt, true, {}, {"didErrorOut(nil)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.inCourse) openCourse();
    else LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
    if (c.fault) server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", c.inCourse ? course : library, *c.fault);
    const auto review = reachReview(7302);
    ASSERT_TRUE(review);
    posted.clear();
    tap(c.cancel ? review->cancelButton()->view() : review->addButton()->view());
    // The answer has come once the dismissal runs; the clock stands still until it has been checked.
    ASSERT_TRUE(runUntil([&] { return !review->isAppeared(); }, 0));
    EXPECT_EQ(posted, c.beforeDismissal) << "before the flow has closed";
    ASSERT_TRUE(dismissed());
    EXPECT_EQ(posted, c.beforeDismissal + c.after);
    EXPECT_FALSE(alertShown()) << "the card itself shows no alert";
  }

  // A 409 for an item the open course lists.
  server->clearFaults();
  openCourse();
  ASSERT_TRUE(reachReview(7302));
  tap(std::dynamic_pointer_cast<EDStoreLinkViewController>(navigation->topViewController())->addButton()->view());
  ASSERT_TRUE(dismissed());
  openCourse(); // the refetched course lists it
  posted.clear();
  const auto again = reachReview(7302);
  ASSERT_TRUE(again);
  tap(again->addButton()->view());
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, QStringList{"materialAlreadyExists(Prism)"});
}

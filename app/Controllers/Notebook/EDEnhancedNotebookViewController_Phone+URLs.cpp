// The phone notebook's navigation URLs: a URL's tab and the list and detail it names, pushed on
// that tab's stack, and the UI position each tab writes back into the current UI context.

#include "Controllers/Notebook/EDEnhancedNotebookViewController_Phone.h"

#include "AssetsEngine/AEAnnotationProtocol.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Courses/EDInfoViewControllerHelper.h"
#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Courses/EDMaterialsSettingsViewController.h"
#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"
#include "Controllers/Notebook/EDCalendarUtil.h"
#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesBrowseViewController.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"
#include "Controllers/Notes/EDNotesDetailListViewController.h"
#include "Controllers/Notes/EDNotesViewControllerHelper.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDPostsViewControllerHelper.h"
#include "Controllers/Search/EDCourseShareController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDWebPage.h"
#include "Shell/Controllers/EDNavigationController.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

namespace {

QString EDEnhancedNotebookPhone_escaped(const QString &value) { return EDUINavigationURL::escapedQueryValue(value); }

// A row of a list's selection, when it names one of `count` entries.
bool EDEnhancedNotebookPhone_rowIn(const NSIndexPath &selected, std::size_t count, std::size_t *row) {
  const NSInteger r = selected.row();
  if (r == NSNotFound || r < 0 || std::size_t(r) >= count) return false;
  *row = std::size_t(r);
  return true;
}

} // namespace

// MARK: - Navigation URLs

void EDEnhancedNotebookViewController_Phone::resumeSearchURLClearing() {
  if (const auto search = EDSearchViewController::sharedController())
    if (const auto session = search->recentSearchSession()) session->setSuspendClearingSearchURL(false);
}

void EDEnhancedNotebookViewController_Phone::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!url) return;
  setUiNavigationURL(url);
  const QString tab = url->valueForParameter(QStringLiteral("tab"));
  const QString infoID = url->valueForParameter(QStringLiteral("infoID"));
  const auto named = [&](const char *key) { return !url->valueForParameter(QString::fromLatin1(key)).isNull(); };

  if (tab == QLatin1String("info") || !infoID.isNull()) {
    selectTab(InfoTab);
    const auto navigation = infoNavigationController();
    const auto list = infoViewController();
    if (!infoID.isNull()) {
      const auto &pages = list->browseTableOrderedInfoPages();
      for (std::size_t row = 0; row < pages.size(); ++row) {
        if (pages[row]->pageID() != infoID) continue;
        const NSIndexPath path = NSIndexPath::indexPathForRow(NSInteger(row), 0);
        list->setSelectedIndexPath(path);
        list->setupInfoPageByIndex(row);
        list->tableViewControllerDidSelectCellAtIndex(list.get(), list->tableView()->cellForRowAtIndexPath(path), row);
        navigation->popToRootViewControllerAnimated(false);
        navigation->pushViewControllerAnimated(list->infoDetailViewController(), true);
        break;
      }
    }
    resumeSearchURLClearing();
    return;
  }

  if (tab == QLatin1String("posts") || named("postID") || named("topicID")) {
    selectTab(PostsTab);
    const auto navigation = postsNavigationController();
    const auto browser = postsBrowseViewController();
    const auto detail = browser ? browser->postDetailViewController() : nullptr;
    if (!detail) {
      // No posts screens: nothing will finish this navigation.
      resumeSearchURLClearing();
      return;
    }
    detail->setViewModeToPostsByTopic(QString());
    navigation->setViewControllersAnimated({browser, detail}, false);
    if (const auto posts = detail->coursePostsViewController()) posts->openWithUINavigationURL(url);
    return;
  }

  if (tab == QLatin1String("notes") || named("noteID")) {
    selectTab(NotesTab);
    const auto navigation = notesNavigationController();
    const auto list = notesViewController();
    const auto detail = list ? list->notesDetailViewController() : nullptr;
    if (!detail) {
      // No notes screens: nothing will finish this navigation.
      resumeSearchURLClearing();
      return;
    }
    const auto types = list->browseTableOrderedNoteTypes();
    if (!types.isEmpty()) detail->setNotesType(types.first());
    list->setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
    navigation->popToRootViewControllerAnimated(false);
    navigation->pushViewControllerAnimated(detail, true);
    if (const auto notes = detail->notesTableViewController()) notes->openWithUINavigationURL(url);
    return;
  }

  if (tab == QLatin1String("materials") || named("materialID")) {
    selectTab(MaterialsTab);
    const auto navigation = materialsNavigationController();
    const auto browser = materialsViewController();
    // Back at its root the stack drops its list: the list to show is the one made after the pop.
    navigation->popToRootViewControllerAnimated(false);
    browser->setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
    browser->setupMaterialsPageByIndex(0);
    const auto list = browser->materialDetailViewController();
    if (!list) return;
    navigation->pushViewControllerAnimated(list, true);
    if (list->showingDownloadedOnly()) list->setShowingDownloadedOnly(false);
    QVariantMap values;
    if (const auto navigationValues = url->dictionaryRepresentation())
      for (auto it = navigationValues->constBegin(); it != navigationValues->constEnd(); ++it)
        values.insert(it.key(), it.value());
    list->openWithUINavigationURL(values);
    return;
  }

  NSLog(QStringLiteral("ERROR -[EDEnhancedNotebookViewController_Phone openWithUINavigationURL:]"));
  resumeSearchURLClearing();
}

void EDEnhancedNotebookViewController_Phone::updateCurrentUIContext() {
  QString options;
  const auto top = selectedTopViewController();
  switch (selectedTabIndex()) {
  case InfoTab: {
    options = QStringLiteral("tab=info");
    const auto list = infoViewController();
    std::size_t row = 0;
    if (top != list &&
        EDEnhancedNotebookPhone_rowIn(list->selectedIndexPath(), list->browseTableOrderedInfoPages().size(), &row)) {
      const QString pageID = EDEnhancedNotebookPhone_escaped(list->browseTableOrderedInfoPages()[row]->pageID());
      options += QStringLiteral("&browser=") + pageID + QStringLiteral("&infoID=") + pageID;
    }
    break;
  }
  case PostsTab: {
    options = QStringLiteral("tab=posts");
    const auto browser = postsBrowseViewController();
    const auto detail = browser ? browser->postDetailViewController() : nullptr;
    options +=
        detail && detail->contentType() != 0 ? QStringLiteral("&detail=assignments") : QStringLiteral("&detail=posts");
    const auto drilldown = detail ? detail->postDrilldownViewController() : nullptr;
    if (drilldown && top == drilldown) {
      options += QStringLiteral("&drilldown=true");
      if (const auto post = drilldown->post())
        options += QStringLiteral("&postID=") + EDEnhancedNotebookPhone_escaped(post->postID());
    }
    break;
  }
  case NotesTab: {
    options = QStringLiteral("tab=notes");
    const auto list = notesViewController();
    const auto detail = list ? list->notesDetailViewController() : nullptr;
    const auto drilldown = detail ? detail->noteDrilldownViewController() : nullptr;
    if (!detail || !top || (top != detail && top != drilldown)) break;
    const auto types = list->browseTableOrderedNoteTypes();
    std::size_t row = 0;
    if (EDEnhancedNotebookPhone_rowIn(list->selectedIndexPath(), std::size_t(types.size()), &row)) {
      static const QMap<NSInteger, QString> browsers{{0, QStringLiteral("&browser=all")},
                                                     {1, QStringLiteral("&browser=general")},
                                                     {2, QStringLiteral("&browser=book")},
                                                     {3, QStringLiteral("&browser=bookmark")},
                                                     {6, QStringLiteral("&browser=AV")}};
      options += browsers.value(types[qsizetype(row)]);
    }
    if (top == drilldown) {
      options += QStringLiteral("&drilldown=true");
      if (const auto note = drilldown->note())
        options += QStringLiteral("&noteID=") + EDEnhancedNotebookPhone_escaped(note->annotationUuid());
    }
    break;
  }
  case MaterialsTab: {
    options = QStringLiteral("tab=materials");
    const auto browser = materialsViewController();
    if (!top || top == browser) break;
    const QStringList &types = browser->browseTableOrderedMaterialTypes();
    std::size_t row = 0;
    if (EDEnhancedNotebookPhone_rowIn(browser->selectedIndexPath(), std::size_t(types.size()), &row))
      options += QStringLiteral("&browser=") + EDEnhancedNotebookPhone_escaped(types[qsizetype(row)]);
    if (const auto detail = std::dynamic_pointer_cast<EDMaterialDetailViewController>(top)) {
      options += QStringLiteral("&drilldown=true");
      if (const auto material = detail->material())
        options += QStringLiteral("&materialID=") + EDEnhancedNotebookPhone_escaped(material->materialID());
    }
    break;
  }
  default: break;
  }
  const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDOptions(course() ? course()->courseID() : QString(),
                                                                         options.isEmpty() ? QString() : options);
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(url);
}

void EDEnhancedNotebookViewController_Phone::presentInfoForMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (const auto &helper = postsViewControllerHelper()) helper->presentInfoForMaterial(material);
}

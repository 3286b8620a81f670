#pragma once
// The store's own pages on the fixture's store host (https://store.lumora.test):
//   GET /store/sections.json             the sections: featured (0), search (1), account (2),
//                                        top (3)
//   GET /store/pages/featured.html       enrol elements (enhanced, feed, buy), a media preview,
//                                        the course under its own name and institution and a
//                                        subscribe button for each of the scenario's feeds (the
//                                        optics feed for a scenario without feeds),
//                                        marks through "coursesWithTarvidIDs" and "isSubscribed",
//                                        pictures from the store host (relative) and the media
//                                        host, and three that are not shown: a foreign host's
//                                        (feeds.other.test/art/foreign.png), one of 5 MiB
//                                        (/store/images/huge.png), one 5000 pixels wide
//                                        (media host /art/wide.png)
//   GET /store/images/optics.png, huge.png   store pictures; media host: /art/lectures.png, wide.png
//   GET /store/pages/search.html         the search page
//   GET search.lumora.test/search?term=  the bag's search: the scenario's courses and feeds whose
//                                        name holds the term, each with its enrol element
//   GET /store/pages/top.html            links: one to an item page (a store link), one foreign
//   GET /store/items/<id>.html           the item page of a catalogue item; 404 for another
//   GET /store/pages/browse.json         a structured page (type 1): groups of items leading to
//                                        an item page, a foreign page, nowhere, a script address,
//                                        and the reviews; a group without a title
//   GET /store/pages/reviews/5.json      a structured page of reviews (type 2) of item 5; ratings
//                                        out of range and missing fields
//   GET /store/pages/untyped.json        JSON without a type: not a page
//   GET /store/pages/loop.html, throw.html, hidden.html, big-script.html   hostile pages
//   GET /store/pages/error.html          500
//   GET /store/pages/slow.html           the featured page after 30 s
//   GET /store/pages/truncated.html      cut off after 40 bytes
//   GET /store/pages/json.html           JSON served as text/html
//   GET /store/pages/feed.json           the featured page served as JSON

#include "FixtureServer.h"

namespace lumora::test {

// The featured page's enhanced course: c13 of the library scenario (not on its list), pending approval.
inline constexpr char kStorePageFeaturedCourse[] = "c13";
// Its name and institution where the scenario has no such course.
inline constexpr char kStorePageFeaturedCourseName[] = "Digital Photography";
inline constexpr char kStorePageFeaturedCourseInstitution[] = "Eastbrook Conservatory";
// Its feed enrol where the scenario has no feeds: this feed on the feeds host.
QString storePageFeedURL();
// The page as the scenario offers it (none: an empty scenario's).
QByteArray storePageFeaturedHTML(FixtureScenario *scenario = nullptr);
QByteArray storePageBrowseDocument();
QByteArray storePageSearchResultsHTML(const QString &term, FixtureScenario &scenario);
QByteArray storePageReviewsDocument();

void addStorePageRoutes(FixtureServer &server);

} // namespace lumora::test

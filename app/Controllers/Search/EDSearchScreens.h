#pragma once
// The installer of the Search folder: registers the search coordinator, so the library's, the
// notebook's and the course pages' search buttons open the search sheet and their detail screens
// highlight what it led to. Called once at launch through EDScreenInstallers::installAll().

class EDSearchScreens {
public:
  static void install();
};

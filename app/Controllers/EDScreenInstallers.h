#pragma once
// Every screen folder's installer, in one list. The application calls installAll() once at
// launch; screen tests call it too, so the screens they walk are the ones the application makes.
// A later screen folder adds its installer here, and nothing in the shell.

class EDScreenInstallers {
public:
  static void installAll();
};

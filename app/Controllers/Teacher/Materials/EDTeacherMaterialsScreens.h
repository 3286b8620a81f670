#pragma once
// The installer of a taught course's workspace (the teacher course container with its Materials
// tab), of the teacher's own materials list and of the store lists' rows and product sheet. The
// application calls it once at launch through EDScreenInstallers::installAll(); screen tests call
// the same.

class EDTeacherMaterialsScreens {
public:
  static void install();
};

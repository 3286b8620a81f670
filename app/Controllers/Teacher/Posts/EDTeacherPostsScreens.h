#pragma once
// The teacher Posts folder's installer (see EDScreenInstallers): the attached-material row in a
// teacher's assignment panels of the posts screens, and the Posts tab's post editor and reorder
// screen.

class EDTeacherPostsScreens {
public:
  static void install();
};

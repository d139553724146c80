#pragma once
// The program's own pictures drawn in code: the program icon (window icon and
// About dialog), the Tool Panel's tab images and its caption icon.
#include <QIcon>
#include <QPixmap>

// The program icon: a head with a styled sweep of hair and a comb.
QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();
// The image of the Tool Panel's tab (0 "Hair", 1 "Customer", 2 "Picture"); null for others.
QIcon ToolPanelTabIcon(int tab);
// The small icon in the Tool Panel's caption.
QIcon ToolPanelCaptionIcon();

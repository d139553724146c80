#pragma once
// The images of the result bar's mini toolbar, drawn in code on a 16 x 16 grid:
// open, save, print, print preview and clear all (commands 852, 853, 854, 855
// and 872). Each icon has its hot and disabled looks.
#include <QIcon>

// The icon of the result bar's command, at size x size pixels; null for any other command.
QIcon ResultBarIcon(int command, int size = 16);

#pragma once
// The print request the result bar hands to the design view (through the main
// frame): a list of picture files spread over template pages.
#include <QStringList>

struct tagPRINT_IMAGE_LIST {
  // 1: a list of pictures, the picture fields of each page take the next files;
  // 0: the composition of the design view.
  int mode = 0;
  QStringList paths;  // full paths of picture files, in print order
};

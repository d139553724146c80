#pragma once
// The image-folder browser's pure rules: which names are pictures, how the
// folder list is ordered, and how a picture sits in its 80 x 70 cell.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

// The picture type of a file name by its last three or four characters, without regard to
// case (no dot needed): 1 bmp, 2 gif, 3 jpg/jpeg, 4 png, 5 ico, 6 tif/tiff, 7 tga, 8 pcx,
// 9 wbmp, 10 wmf/emf, 11 j2k/jp2, 12 j2c/jpc, 13 pgx, 14 pnm/pgm/ppm, 15 ras; 0 not a picture.
int FindType(const QString& name);

// A file of the browsed folder: its name as the file system spells it (for opening) and the
// lower-cased name the list shows and sorts by.
struct BrowserFile {
  QString name;
  QString shown;
};
// The pictures of folder (files only, type not 0), ordered by their lower-cased names compared
// byte by byte.
std::vector<BrowserFile> ListPictures(const QString& folder);
// The picture step places (+1 the next, -1 the previous) from the file at path in the list of its
// folder, held at the ends (path itself at the end it is on). A file no longer there (or no
// picture) stands where its name sorts, between its neighbours. Empty when there is none.
QString NeighbourPicture(const QString& path, int step);

constexpr int kCellWidth = 80;
constexpr int kCellHeight = 70;
// Where a width x height picture is drawn inside its cell: 66 high when it is relatively
// taller than 66:76, else 76 wide, centred on the other axis (halves rounded toward zero).
QRect FitCell(int width, int height);
// The cell of a picture: grey frame, white inside, the picture stretched into FitCell.
QImage MakeCell(const QImage& picture);
// Reads a picture for its cell, decoding JPEG files at a reduced size; null when unreadable.
QImage LoadCellPicture(const QString& path, int type);

// The companion of a picture found without regard to case: folder + "/" + the entry whose
// name equals wanted ignoring case (an exact match first); empty when there is none.
QString FindCompanion(const QString& folder, const QString& wanted);

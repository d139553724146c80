/*
 * Gives the design workspace its default answers about file types, the save prompt and folders
 * while no other host is installed. designHost() returns the installed pointer or, when that is
 * null, the static default object. The save prompt turns the type into its wildcard and the
 * wildcard into its first extension, which it proposes as the default.
 */
#include "workspace/DesignHost.h"

#include "imagekit/CxImage.h"
#include "framework/Prompt.h"

#include <QCoreApplication>

namespace {
// Wildcards of the built-in host, by image type.
constexpr const char* kWildcards[CXIMAGE_TYPE_COUNT] = {
    "",        "*.bmp", "*.gif", "*.jpg;*.jpeg", "*.png", "*.ico", "*.tif;*.tiff", "*.tga",
    "*.pcx",   "*.wbmp", "*.wmf;*.emf", "*.jp2;*.j2k", "*.jpc;*.j2c", "*.pgx", "*.pnm;*.pgm;*.ppm", "*.ras"};

CDesignHost g_defaultHost;
CDesignHost* g_host = nullptr;
}  // namespace

bool CDesignHost::CanWriteType(int type) const { return CxImage::IsTypeWritable(type); }

QString CDesignHost::GetExtFromType(int type) const {
  // Type 0 gives an empty wildcard too, like types outside the table.
  if (type <= 0 || type >= CXIMAGE_TYPE_COUNT) return {};
  return QString::fromLatin1(kWildcards[type]);
}

bool CDesignHost::PromptForImageFileName(QString& fileName, bool bReplace, int& type) {
  pel::FileDialogRequest req;
  req.open = false;
  req.title = bReplace ? "Save As" : "Save a Copy As";
  req.path = fileName.toStdString();
  const QString ext = FirstExtensionOfWildcard(GetExtFromType(type));
  // The request takes the extension without its dot: ".jpg" becomes "jpg".
  if (!ext.isEmpty()) req.defaultExt = ext.mid(1).toStdString();
  if (!pel::prompts().fileDialog(req)) return false;
  fileName = QString::fromStdString(req.path);
  return true;
}

// Returned by reference so that callers can advance it; hosts that keep this default share one
// counter.
int& CDesignHost::NewImageCounter() {
  static int counter = 1;
  return counter;
}

QString CDesignHost::GetConfigDir() const {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/config");
}

namespace pel {
CDesignHost& designHost() { return g_host ? *g_host : g_defaultHost; }
void setDesignHost(CDesignHost* host) { g_host = host; }
}  // namespace pel

QString FirstExtensionOfWildcard(const QString& wildcard) {
  const QString first = wildcard.section(QLatin1Char(';'), 0, 0).trimmed();
  const int dot = first.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot + 1 >= first.size()) return {};
  return first.mid(dot);
}

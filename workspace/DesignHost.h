#pragma once
// The design workspace's view of the application around it: the file-type
// table, the picture file prompt, the main frame's status panes and the
// paint-tool setup bar. The program installs its own host at start-up; tests
// and tools without an application use the built-in one, which knows the
// image kit's types and shows nothing.
#include "imagekit/CxImage.h"

#include <QString>

#include <array>

class CMultiDocTemplate;

// The paint-tool setup bar's record, 7 ints in this order, with the bar's
// initial values (the built-in host hands these out unchanged).
struct tagTOOL_SETTINGS {
  int nBrushSize = 30;          // 2 .. 120
  int nStrength = 50;           // 10 .. 255
  int nRotateStep = 1;          // 1 .. 10: the hair layer turns by half of it (degrees)
  int nReserved = 0;            // not written by the bar, read by nobody
  int nHidden = 0;              // the hidden trackbar, -255 .. 255; read by nobody
  int nCutSize = 12;            // 1 .. 30
  unsigned int clrPaint = 255;  // COLORREF, red
};
using TOOL_SETTINGS = tagTOOL_SETTINGS;
static_assert(sizeof(tagTOOL_SETTINGS) == 7 * sizeof(int));

class CDesignHost {
public:
  virtual ~CDesignHost() = default;

  // The file-type table: may a picture of this type be written, and its
  // dialog wildcard ("*.jpg;*.jpeg"; empty for an unknown type).
  virtual bool CanWriteType(int type) const;
  virtual QString GetExtFromType(int type) const;
  // The picture save prompt; fileName is the proposal in and the choice out,
  // type the start filter in and the chosen filter's type out. True on OK.
  virtual bool PromptForImageFileName(QString& fileName, bool bReplace, int& type);
  // Status pane 0 (messages, a command's progress), 2 (zoom), 3 and 4 of the main frame.
  virtual void SetStatusPaneText(int pane, const QString& text) {}
  // The application's JPEG quality (the Options command sets it).
  virtual void SetJpegQuality(int quality) { (void)quality; }
  // The paint-tool setup bar's current settings.
  virtual TOOL_SETTINGS GetToolSettings() const { return {}; }
  // A colour picked on a picture (or chosen for painting) for the setup bar's
  // colour box, which the next stroke paints with. The built-in host keeps nothing.
  virtual void SetToolPaintColor(unsigned int colour) { (void)colour; }
  // A paint tool was chosen: its settings (the Setup bar) show.
  virtual void ShowToolSettings() {}
  // A design window's hair layer may carry another tint now (a tint chosen
  // or undone, a hairstyle tried on): the hair colour controls follow the
  // current window's. The built-in host shows nothing.
  virtual void HairTintChanged() {}
  // The text tool's settings (the application's record, shared by every
  // design window); the built-in host keeps its own, the kit's defaults at first.
  virtual CxImage::tagCxTextInfo GetTextInfo() const { return m_textInfo; }
  // Stores the text settings the text dialog confirmed.
  virtual void SetTextInfo(const CxImage::tagCxTextInfo& info) { m_textInfo = info; }
  // The main window's colour style: 32770 ("2003") or another look.
  virtual int GetSkinStyle() const { return 32770; }
  // The JPEG quality that the design windows' photos are saved with (1..100).
  virtual int GetJpegQuality() const { return 90; }
  // The design template (new design windows for further frames and new pictures).
  virtual CMultiDocTemplate* GetProcessTemplate() const { return nullptr; }
  // The page-layout designer's template (the print templates open in it).
  virtual CMultiDocTemplate* GetReportTemplate() const { return nullptr; }
  // The application's new-picture counter, which numbers the titles of new
  // pictures (pasted, captured, copied, split...); 1 at start. Built-in: a
  // counter of its own.
  virtual int& NewImageCounter();
  // The program folder's "config" folder, which holds the print templates
  // (no trailing '/'). Built-in: beside the executable.
  virtual QString GetConfigDir() const;
  // Opens a picture file as the application's Open does (a new design
  // window; a file that cannot be opened is reported there). Files dropped on
  // a design view come here. The built-in host opens nothing.
  virtual void OpenImageFile(const QString& path) { (void)path; }

private:
  CxImage::tagCxTextInfo m_textInfo;
};

namespace pel {
// The host in use; never null.
CDesignHost& designHost();
// Installs a host (not owned); null restores the built-in one.
void setDesignHost(CDesignHost* host);
}  // namespace pel

// ".wbmp" from "*.wbmp", ".jpg" from "*.jpg;*.jpeg": the whole first extension
// of a wildcard list, with its dot; empty when there is none.
QString FirstExtensionOfWildcard(const QString& wildcard);

#pragma once
// The hair-library page in the Tool Panel's "Hair" tab, and the main frame's
// side of it: what the page asks of the program (try a hairstyle on the
// current design window, delete a hairstyle, open dropped files...).
class CMainFrame;
class CHairLibWnd;

// Creates the page in the frame's Tool Panel (once the stores are open).
// The page belongs to the panel; the returned pointer stays valid while the frame lives.
CHairLibWnd* CreateHairLibraryPage(CMainFrame* frame);
// The page made by CreateHairLibraryPage, or null.
CHairLibWnd* GetHairLibraryPage();

#pragma once
// The Tool Panel's "Customer" and "Picture" pages, and the main frame's side
// of them: what the pages ask of the program, and what the design document
// hands over to the stores through the frame.
class CMainFrame;
class CCustomerWnd;
class CProcessFormWnd;

// Creates both pages in the frame's Tool Panel (once the stores are open) and
// installs the design document's hand-over host.
void CreateCustomerPages(CMainFrame* frame);
// The pages made by CreateCustomerPages, or null.
CCustomerWnd* GetCustomerPage();
CProcessFormWnd* GetPicturePage();

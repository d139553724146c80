/*
 * Defines the binary contract between the component and its callers. A class id selects the
 * object, an interface id selects the interface on it, and calls then go either straight through
 * the virtual slots or by dispid through IDispatch. The tables in StrovikModule.cpp serve the
 * second way and repeat the numbers given here, so both places have to change together. Methods
 * return an HRESULT and hand other results back through pointers supplied by the caller.
 */
#pragma once
// The video component's public surface: class ids, interface ids and the
// three dual interfaces. Slots follow IDispatch's in the order below, and each
// method's dispid is its position counted from 1.
//
// Strings are zero-terminated UTF-8 byte strings (char* / unsigned char*);
// LONG is 32 bits; HWND is the host's window id.
#include <comrt/Types.h>

namespace strovik {

// Type library "Strovik 1.0 Type Library".
inline constexpr GUID LIBID_STROVIKLib{0xC432C617, 0xE9E1, 0x430F, {0xBF, 0x4C, 0xE5, 0xE6, 0x75, 0x40, 0xF2, 0xDB}};
// Clients are built with these values and the registry stores them, so a changed id cuts off
// existing clients and registrations. Each class id is paired with the interface id below it.
inline constexpr CLSID CLSID_VideoCapture{0xC0496A21, 0x460F, 0x4BE1, {0xB6, 0x81, 0x4D, 0xD0, 0xF5, 0xC8, 0x2C, 0xBF}};
inline constexpr IID IID_IVideoCapture{0xDDE18AFD, 0x052C, 0x481C, {0xB0, 0x03, 0xE4, 0x45, 0xF7, 0x0C, 0x73, 0xA3}};
inline constexpr CLSID CLSID_VideoPlay{0xF9B4300F, 0x45E6, 0x4531, {0xBF, 0x4F, 0x44, 0x9D, 0x59, 0x72, 0xED, 0x0F}};
inline constexpr IID IID_IVideoPlay{0x2BFD8669, 0x75D7, 0x4F1B, {0x8C, 0x0F, 0xF4, 0x00, 0x2A, 0xFE, 0xCA, 0x91}};
inline constexpr CLSID CLSID_VideoNetwork{0xA835F75C, 0x0622, 0x4150, {0xAA, 0x8B, 0x95, 0x64, 0x8E, 0x1E, 0xDE, 0x2B}};
inline constexpr IID IID_IVideoNetwork{0xCE8D9C76, 0xF307, 0x403B, {0x9D, 0xCD, 0x4A, 0xE3, 0x40, 0xA2, 0xD9, 0xCA}};

}  // namespace strovik

// The declaration order fixes the slots. A method inserted in the middle would shift those after
// it, and clients already built would call the wrong one.
struct IVideoCapture : IDispatch {
  virtual HRESULT StartCapture() = 0;                                  // 1
  virtual HRESULT StartRecord() = 0;                                   // 2
  virtual HRESULT EndRecord() = 0;                                     // 3
  virtual HRESULT Stop() = 0;                                          // 4
  virtual HRESULT Run() = 0;                                           // 5
  virtual HRESULT AddLabel(char* pLabel, LONG Second) = 0;             // 6
  virtual HRESULT DisplayControl() = 0;                                // 7
  virtual HRESULT SetRecordDir(char* pDir) = 0;                        // 8
  virtual HRESULT CreateNewRecord(unsigned char* pFileName) = 0;       // 9
  virtual HRESULT StartRecord2(LONG MilliSecond) = 0;                  // 10
  virtual HRESULT IsHaveVideoDevice(int* pHave) = 0;                   // 11
  virtual HRESULT IsHaveAudioDevice(int* pHave) = 0;                   // 12
  virtual HRESULT Clear() = 0;                                         // 13
  // pName must hold 4096 bytes.
  virtual HRESULT GetPlayListName(unsigned char* pName) = 0;           // 14
  virtual HRESULT StartCaptureToWindow(HWND hWnd) = 0;                 // 15
  virtual HRESULT SetVideoRect(int x, int y, int cx, int cy) = 0;      // 16
  // pHeight comes first here, while the size methods of IVideoNetwork take pWidth first. Both are
  // int pointers, so a swapped call still compiles.
  virtual HRESULT GetVideoSize(int* pHeight, int* pWeight) = 0;        // 17
  virtual HRESULT CaptureToBmp(char* pName) = 0;                       // 18
  virtual HRESULT RecordToFile(unsigned char* pFile) = 0;              // 19
  virtual HRESULT SetWnd(HWND hWnd) = 0;                               // 20
  virtual HRESULT DisplayFormat() = 0;                                 // 21
  virtual HRESULT SetCapDevice(int iDevice) = 0;                       // 22
};

// Dispids count separately in each interface: Run is 4 here but 5 in IVideoCapture, so an id means
// nothing without its interface.
struct IVideoPlay : IDispatch {
  virtual HRESULT InitFile(unsigned char* pFile) = 0;    // 1
  virtual HRESULT ChangeFile(unsigned char* pFile) = 0;  // 2
  virtual HRESULT Pause() = 0;                           // 3
  virtual HRESULT Run() = 0;                             // 4
  virtual HRESULT SetPos(LONG Pos) = 0;                  // 5
};

struct IVideoNetwork : IDispatch {
  virtual HRESULT StartServer(int iDevice, HWND hWnd, int Port, int* pSuccess) = 0;  // 1
  // The host name is an LPWSTR, unlike the byte strings the other two interfaces take.
  virtual HRESULT StartClient(LPWSTR HostName, HWND hWnd) = 0;                       // 2
  // From here on the methods come in pairs, client on the odd numbers and server on the even ones.
  virtual HRESULT SetVideoRectClient(int x, int y, int cx, int cy) = 0;              // 3
  virtual HRESULT SetVideoRectServer(int x, int y, int cx, int cy) = 0;              // 4
  virtual HRESULT ClearClient() = 0;                                                 // 5
  virtual HRESULT ClearServer() = 0;                                                 // 6
  virtual HRESULT GetVideoSizeClient(int* pWidth, int* pHeight) = 0;                 // 7
  virtual HRESULT GetVideoSizeServer(int* pWidth, int* Height) = 0;                  // 8
};

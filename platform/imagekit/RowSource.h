#pragma once
// CxRowSource: a true-colour picture handed over row by row. Writers that
// take one row at a time (JPEG and BMP files) ask for each row as they write
// it, so a picture that is made only to be saved (the design's composition)
// never has to exist whole.
#include <functional>
#include <string>

#include "imagekit/CxImage.h"

class CxRowSource {
 public:
  virtual ~CxRowSource() = default;

  virtual DWORD GetWidth() const = 0;
  virtual DWORD GetHeight() const = 0;
  // The picture whose save options (JPEG quality, resolution, codec options)
  // go with the rows; its pixels are not read. A failed save leaves its
  // reason in this picture's GetLastError().
  virtual const CxImage& GetAttributes() const = 0;
  // Row y (0 the bottom row, as CxImage counts): GetWidth() pixels of blue,
  // green and red. Either a pointer into the source's own memory, valid while
  // the source is, or `buffer` (RowBufferBytes() bytes) filled, so that a
  // writer may gather several rows before it writes them. Rows are asked for
  // in any order, each any number of times. Null when the row cannot be made:
  // the save then fails.
  virtual const BYTE* GetRow(DWORD y, BYTE* buffer) const = 0;
  // The whole picture when the rows are one picture's own (its writers then
  // take it as it is, any depth); null for rows made on request.
  virtual const CxImage* GetPicture() const { return nullptr; }

  // Bytes of a buffer for GetRow: a row and room for vector loops at its end.
  std::size_t RowBufferBytes() const { return std::size_t(GetWidth()) * 3 + 32; }

  // As CxImage::Save and CxImage::SaveNew of a 24-bit picture of these rows
  // with the attributes' save options. JPEG and BMP files are written row by
  // row as they are made; other types gather the rows into a picture first.
  bool Save(const std::string& path, int type) const;
  bool SaveNew(const std::function<std::string(int)>& name, int type, std::string* saved = nullptr) const;
};

// The rows of one picture, read in place (24 bits) or converted row by row.
class CxImageRows : public CxRowSource {
 public:
  explicit CxImageRows(const CxImage& picture) : m_picture(picture) {}
  DWORD GetWidth() const override { return m_picture.GetWidth(); }
  DWORD GetHeight() const override { return m_picture.GetHeight(); }
  const CxImage& GetAttributes() const override { return m_picture; }
  const BYTE* GetRow(DWORD y, BYTE* buffer) const override;
  const CxImage* GetPicture() const override { return &m_picture; }

 private:
  const CxImage& m_picture;
};

#pragma once
// The design document's commands that make new pictures in new design
// windows (Copy, the channel splits, alpha split, Combine, FFT, Mix, JPEG
// compression): the picture work, apart from the windows, for the commands
// (NewDocCommands.cpp) and the tests.
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "imagekit/CxImage.h"
#include "base/WinTypes.h"

class CMultiDocTemplate;
class CProcessDoc;

namespace newdoc {

// The title formats ("%d" the number, "%s" the source's title) of the new
// pictures of a split command (32800..32802, 32881, 32882, 32887, 32885), in
// the order of SplitByCommand's parts; empty for other ids.
std::vector<const char*> SplitTitles(UINT id);
// The parts of photo for a split command; false (parts empty, the kit's text
// in photo's last error) when the kit cannot make them.
bool SplitByCommand(const CxImage& photo, UINT id, std::vector<CxImage>& parts);
// A channel picture for Combine: selector 0 a grey copy of the pixels, 1, 2, 3
// the red, green or blue channel.
bool ChannelBySelector(const CxImage& source, int selector, CxImage& out);
// The JPEG round trip: a copy raised to 24 bits (unless grey), without its
// transparent index, encoded at quality as JPEG (format 0) or a JPEG 2000 code
// stream (1) and decoded back into out; size is the encoded size in bytes.
// False with the kit's text in error.
bool JpegRoundTrip(const CxImage& photo, long quality, int format, CxImage& out, size_t& size, std::string& error);

// The open design documents of tmpl that can be read now: a photo and no
// command running (a running command owns its photo). In the template's order.
std::vector<CProcessDoc*> ReadableDocuments(const CMultiDocTemplate* tmpl);
// True while doc is still one of tmpl's documents.
bool IsOpen(const CMultiDocTemplate* tmpl, const CProcessDoc* doc);
// A new design window of tmpl with picture as its photo, titled title, its
// views updated and shown; null (nothing left open, the picture released)
// when it cannot be made.
CProcessDoc* OpenNewDocument(CMultiDocTemplate* tmpl, std::unique_ptr<CxImage> picture, const QString& title);

// "The picture of \"%s\" is in use by a command. Try again when it has finished."
extern const char* const kSourceBusy;

}  // namespace newdoc

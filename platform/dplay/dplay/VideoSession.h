#pragma once
// The peer session of the network video: its application id, session and
// peer names, and the password, which is a setting (empty unless set).
#include <dplay/DPlay.h>

namespace dp8 {

inline constexpr GUID kVideoApplication{0xE7467673, 0x3337, 0x4D30, {0xD7, 0x9A, 0x81, 0x21, 0xD6, 0x79, 0x0B, 0x3B}};
inline constexpr char16_t kVideoSessionName[] = u"Video Session";
inline constexpr char16_t kVideoPeerName[] = u"Video Server";

}  // namespace dp8

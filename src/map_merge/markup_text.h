#pragma once

#include <QString>

#include <string_view>

// Reading a map's markup as the run holds it, in UTF-8: everything the map steps look for is ASCII,
// and only the few values they read are decoded. Positions count bytes; -1 is "none".
namespace markup {

inline qsizetype Found(size_t At) {
    return At == std::string_view::npos ? -1 : qsizetype(At);
}
// The first Unit or Ascii at or after From.
inline qsizetype Find(std::string_view Text, char Unit, qsizetype From = 0) {
    return Found(Text.find(Unit, size_t(From)));
}
inline qsizetype Find(std::string_view Text, std::string_view Ascii, qsizetype From = 0) {
    return Found(Text.find(Ascii, size_t(From)));
}
// The last Unit at or before From.
inline qsizetype FindBack(std::string_view Text, char Unit, qsizetype From) {
    return From < 0 ? -1 : Found(Text.rfind(Unit, size_t(From)));
}
// Whether Ascii stands at At.
inline bool AsciiAt(std::string_view Text, qsizetype At, std::string_view Ascii) {
    return At >= 0 && size_t(At) <= Text.size() && Text.substr(size_t(At)).starts_with(Ascii);
}
inline std::string_view Sliced(std::string_view Text, qsizetype From, qsizetype Size = -1) {
    return Size < 0 ? Text.substr(size_t(From)) : Text.substr(size_t(From), size_t(Size));
}
inline QString Decoded(std::string_view Utf8) {
    return QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size()));
}

}  // namespace markup

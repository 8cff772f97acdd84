#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <string>
#include <string_view>

// How a value is written into markup. The document layer writes every file this way, and the
// renames search the files for names written the same way, so there is one definition of it.
enum class TXmlEscape : unsigned char {
    Text = 1,        // element text: & < > and control characters but tab and line break
    Attr = 2,        // attribute value: also " and every control character (tab and line break too)
    Everywhere = 4,  // fit for text and attribute values alike: as Attr, and ' as well
};

namespace xml_escape_detail {
constexpr std::array<unsigned char, 128> MakeSpecials() {
    constexpr unsigned char all = 1 | 2 | 4;
    std::array<unsigned char, 128> table{};
    for (int c = 0; c < 32; ++c)
        table[c] = all;
    table['\t'] = 2 | 4;
    table['&'] = table['<'] = table['>'] = all;
    table['"'] = 2 | 4;
    table['\''] = 4;
    return table;
}
inline constexpr std::array<unsigned char, 128> kSpecials = MakeSpecials();

inline void AppendUnits(std::string& Out, const char* S, size_t N) { Out.append(S, N); }
inline void AppendUnits(QString& Out, const char16_t* S, size_t N) { Out.append(QStringView(S, qsizetype(N))); }
inline void AppendAscii(std::string& Out, const char* S) { Out += S; }
inline void AppendAscii(QString& Out, const char* S) { Out += QLatin1StringView(S); }
}  // namespace xml_escape_detail

// Appends S escaped for Kind. A line break in element text stays a line break and is written as
// TextLineBreak (a file has CR LF where an element's markup alone has LF). Works on UTF-8 bytes
// into a std::string and on UTF-16 units into a QString: every special character is ASCII.
template <class TOut, class TUnit>
void AppendXmlEscaped(TOut& Out, std::basic_string_view<TUnit> S, TXmlEscape Kind, const char* TextLineBreak = "\n") {
    using namespace xml_escape_detail;
    const auto mask = static_cast<unsigned char>(Kind);
    const auto special = [mask](TUnit c) {
        const auto u = static_cast<std::make_unsigned_t<TUnit>>(c);
        return u < 128 && (kSpecials[u] & mask);
    };
    size_t i = 0;
    const size_t n = S.size();
    for (;;) {
        const size_t run = i;
        while (i < n && !special(S[i]))
            ++i;
        AppendUnits(Out, S.data() + run, i - run);
        if (i == n)
            return;
        const auto c = static_cast<char>(S[i++]);
        switch (c) {
        case '&': AppendAscii(Out, "&amp;"); break;
        case '<': AppendAscii(Out, "&lt;"); break;
        case '>': AppendAscii(Out, "&gt;"); break;
        case '"': AppendAscii(Out, "&quot;"); break;
        case '\'': AppendAscii(Out, "&apos;"); break;
        case '\n':
            if (Kind == TXmlEscape::Text) {
                AppendAscii(Out, TextLineBreak);
                break;
            }
            [[fallthrough]];
        default:
            AppendAscii(Out, "&#");
            AppendAscii(Out, std::to_string(int(c)).c_str());
            AppendAscii(Out, ";");
        }
    }
}

inline QString XmlEscaped(QStringView S, TXmlEscape Kind) {
    QString out;
    out.reserve(S.size());
    AppendXmlEscaped(out, std::u16string_view(S.utf16(), size_t(S.size())), Kind);
    return out;
}

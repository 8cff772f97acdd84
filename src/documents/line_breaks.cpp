#include "documents/line_breaks.h"

QStringList SplitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.sliced(start, i - start).toString());
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.sliced(start).toString());
    return lines;
}

QString JoinLines(const QStringList& lines) {
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

namespace {

void AppendUnits(QString& Out, const char16_t* Units, qsizetype Size) {
    Out.append(reinterpret_cast<const QChar*>(Units), Size);
}
void AppendUnits(QByteArray& Out, const char* Units, qsizetype Size) {
    Out.append(Units, Size);
}

// Line breaks made CR LF, for decoded text (UTF-16 units) and for UTF-8 alike: a line break is ASCII.
template <class TOut, class C>
TOut NormalizedLines(const C* text, qsizetype n) {
    const C crlf[] = {C('\r'), C('\n')};
    TOut out;
    out.reserve(n + n / 32 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const C c = text[i];
        if (c == C('\r') || c == C('\n')) {
            AppendUnits(out, text + start, i - start);
            AppendUnits(out, crlf, 2);
            if (c == C('\r') && i + 1 < n && text[i + 1] == C('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n) {
        AppendUnits(out, text + start, n - start);
        AppendUnits(out, crlf, 2);
    }
    return out;
}

template <class C>
bool NormalLines(const C* p, qsizetype n) {
    if (n == 0)
        return true;
    if (n < 2 || p[n - 2] != C('\r') || p[n - 1] != C('\n'))
        return false;
    // A text is normal when every LF follows a CR and every CR is followed by an LF, that is
    // when "this is LF" equals "the one before is CR" everywhere. Tested 32 units at a time with a
    // fixed count, which the compiler turns into vector code: far faster than a search per line
    // on maps of short lines.
    if (p[0] == C('\n'))
        return false;
    qsizetype i = 1;
    for (; i + 32 <= n; i += 32) {
        C odd = 0;
        for (int k = 0; k < 32; ++k)
            odd |= C((p[i + k] == C('\n')) ^ (p[i + k - 1] == C('\r')));
        if (odd)
            return false;
    }
    for (; i < n; ++i)
        if ((p[i] == C('\n')) != (p[i - 1] == C('\r')))
            return false;
    return true;
}

}  // namespace

QString NormalizeLineBreaks(QStringView text) {
    return NormalizedLines<QString>(text.utf16(), text.size());
}


bool HasNormalLineBreaks(QStringView text) {
    return NormalLines(text.utf16(), text.size());
}

bool HasNormalLineBreaks(QByteArrayView utf8) {
    return NormalLines(utf8.data(), utf8.size());
}

QStringView NormalText(QStringView Text, QString& Storage) {
    if (HasNormalLineBreaks(Text))
        return Text;
    Storage = NormalizeLineBreaks(Text);
    return Storage;
}

QByteArrayView NormalText(QByteArrayView Utf8, QByteArray& Storage) {
    if (HasNormalLineBreaks(Utf8))
        return Utf8;
    Storage = NormalizedLines<QByteArray>(Utf8.data(), Utf8.size());
    return Storage;
}

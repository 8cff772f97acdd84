#include "documents/text_file.h"

#include "documents/file_io.h"
#include "documents/line_breaks.h"

using text_encoding_detail::BomLength;
using text_encoding_detail::IsHostOrder;
using text_encoding_detail::LeadingMarks;

TFileText TFileText::Read(const QString& fileName) {
    return FromBytes(ReadFileBytes(fileName), fileName);
}

TFileText TFileText::FromText(QString text, const TTextFormat& format) {
    TFileText file;
    file.FDecoded = std::move(text);
    file.FText = file.FDecoded;
    file.FFormat = format;
    return file;
}

TFileText TFileText::FromBytes(QByteArray bytes, const QString& fileName) {
    TFileText file;
    file.FBytes = std::move(bytes);
    file.FFormat = DetectTextFormat(file.FBytes);
    const qsizetype mark = BomLength(file.FFormat);
    const char* body = file.FBytes.constData() + qMin(mark, file.FBytes.size());
    const qsizetype bodySize = file.FBytes.size() - (body - file.FBytes.constData());
    if (IsHostOrder(file.FFormat.Encoding) && bodySize % 2 == 0 &&
        reinterpret_cast<quintptr>(body) % alignof(char16_t) == 0) {
        const char16_t* units = reinterpret_cast<const char16_t*>(body);
        const qsizetype skip = LeadingMarks(units, bodySize / 2);
        file.FText = QStringView(units + skip, bodySize / 2 - skip);
        return file;
    }
    file.FDecoded = DecodeText(file.FBytes, file.FFormat, fileName);
    file.FBytes.clear();
    file.FText = file.FDecoded;
    return file;
}

void TFileText::Release() {
    FText = QStringView();
    FDecoded.clear();
    FBytes.clear();
}

// ---------------------------------------------------------------------------------------------
// Texts kept for the next step

void TKeptTexts::Keep(const QString& fileName, TFileText text) {
    const TTextFormat format = text.Format();
    FEntries.insert(fileName, TEntry{std::move(text), format});
}

void TKeptTexts::KeepUtf8(const QString& fileName, QByteArray utf8, const TTextFormat& format) {
    FEntries.insert(fileName, TEntry{std::move(utf8), format});
}

TFileText TKeptTexts::TakeText(const QString& fileName) {
    if (!FEntries.contains(fileName))
        return TFileText::Read(fileName);
    TEntry entry = FEntries.take(fileName);
    if (TFileText* text = std::get_if<TFileText>(&entry.Text))
        return std::move(*text);
    return TFileText::FromText(QString::fromUtf8(std::get<QByteArray>(entry.Text)), entry.Format);
}

QByteArray TKeptTexts::TakeUtf8(const QString& fileName, TTextFormat* format) {
    if (!FEntries.contains(fileName))
        return ReadFileUtf8(fileName, format);
    TEntry entry = FEntries.take(fileName);
    if (format)
        *format = entry.Format;
    if (QByteArray* utf8 = std::get_if<QByteArray>(&entry.Text))
        return std::move(*utf8);
    const QStringView text = std::get<TFileText>(entry.Text).Text();
    QByteArray utf8;
    utf8.reserve(text.size() + text.size() / 8 + 16);
    AppendUtf8(utf8, text);
    return utf8;
}

void TKeptTexts::Rename(const QString& fileName, const QString& newName) {
    if (FEntries.contains(fileName))
        FEntries.insert(newName, FEntries.take(fileName));
}

void TKeptTexts::Forget(const QString& fileName) {
    FEntries.remove(fileName);
}

void TKeptTexts::Clear() {
    FEntries.clear();
}

TTextFile TTextFile::Load(const QString& fileName) {
    TTextFile file;
    const QByteArray bytes = ReadFileBytes(fileName);
    file.Lines = SplitLines(DecodeText(bytes, &file.Format, fileName));
    return file;
}

void TTextFile::Save(const QString& fileName) const {
    WriteFileBytes(fileName, EncodeText(JoinLines(Lines), Format, fileName));
}

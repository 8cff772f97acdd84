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

TTextFile TTextFile::Load(const QString& fileName) {
    TTextFile file;
    const QByteArray bytes = ReadFileBytes(fileName);
    file.Lines = SplitLines(DecodeText(bytes, &file.Format, fileName));
    return file;
}

void TTextFile::Save(const QString& fileName) const {
    WriteFileBytes(fileName, EncodeText(JoinLines(Lines), Format, fileName));
}

// The map gluing on two maps: either it refuses with EMergeError and the map it glues into is left
// byte for byte, or the written map loads, in the encoding it was read in. Expat, a second
// conforming parser, agrees with the verdict on the main map, accepts the glued map, and refuses an
// added map that the gluing calls broken for not being well-formed.
//
// Input: one byte of choices (view index, sub-view), then the map glued into, the separator line,
// and the map added.

#include "documents/map.h"
#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "documents/text_encoding.h"
#include "expat_judge.h"
#include "fuzz_support.h"
#include "map_merge/map_glue.h"
#include "map_merge/view_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const quint8 choices = data[0];
    const auto [main, second] = fuzz_support::Split(
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), QByteArrayLiteral("\n@@SECOND@@\n"));

    const QString mainFile = fuzz_support::TempPath(QStringLiteral("map.conf"));
    const QString secondFile = fuzz_support::TempPath(QStringLiteral("map.tmp"));
    fuzz_support::WriteFile(mainFile, main);
    fuzz_support::WriteFile(secondFile, second);

    TViewList views;
    QList<TMapViewEntry> entries;
    TSettingsText mainText;
    try {
        mainText = ReadCheckedSettingsText(mainFile, TSettingsKind::Map);
        entries = views.Load(mainText, mainFile);
    } catch (const EMergeError& e) {
        fuzz_support::CheckXmlVerdict(mainFile, e.Message(), "the main map");
        return 0;
    }
    fuzz_support::CheckXmlVerdict(mainFile, std::nullopt, "the main map");

    TMapViewChoice choice;
    choice.AddSubView = (choices & 0x80) != 0;
    choice.Index = int(choices & 0x7F) - 1;  // -1: nothing selected; beyond the list now and then
    if (!entries.isEmpty() && choice.Index >= entries.size() + 2)
        choice.Index %= int(entries.size());
    const TTextFormat format = DetectTextFormat(main);
    try {
        TSettingsText secondText = TSettingsText::Read(secondFile);
        TMapGlue(mainFile, secondFile, {}, mainText, secondText, &views.Index()).Glue(entries, choice);
    } catch (const EMergeError& e) {
        FUZZ_CHECK(fuzz_support::ReadFile(mainFile) == main, QStringLiteral("a refused gluing writes nothing"));
        // The added map as the gluing last read it (it may have been written again in line layout).
        if (e.Message().startsWith(QStringLiteral("Добавляемая карта повреждена")))
            fuzz_support::CheckXmlVerdict(secondFile, e.Message(), "the added map");
        return 0;
    }
    FUZZ_CHECK(choice.Index >= 0 && choice.Index < entries.size(), QStringLiteral("glued without a chosen view"));
    const QByteArray written = fuzz_support::ReadFile(mainFile);
    FUZZ_CHECK(DetectTextFormat(written) == format, QStringLiteral("the glued map keeps its encoding"));
    try {
        LoadMapDocument(mainFile);
    } catch (const EMergeError& e) {
        fuzz_support::Fail("a glued map loads", e.Message());
    }
    fuzz_support::CheckXmlVerdict(mainFile, std::nullopt, "the glued map");
    return 0;
}

// One settings file through its typed loader (the document is chosen when the target is built):
// a file either fails to load with EMergeError or loads; then every typed accessor is read, and the
// document, saved, loads again and saves to the same text. For the map, the view list and the
// optimisation run as well, the optimisation against a plain reference. Expat, a second conforming
// parser, must agree with every verdict on well-formedness: of the file and of what is saved.

#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "expat_judge.h"
#include "fuzz_support.h"
#include "tree_optimization.h"

#include "documents/file_io.h"
#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/map.h"
#include "documents/opcclient.h"
#include "documents/text_encoding.h"
#include "documents/virm2m.h"
#include "map_merge/map_optimize.h"
#include "map_merge/view_list.h"

#include <functional>

namespace {

// An integer read may fail on text that is no number; that is the accessor's promise, not a fault.
template <class F>
void Read(F&& read) {
    try {
        read();
    } catch (const EMergeError&) {
    }
}

void Walk(const opcclient::TXMLOpcclientType& root) {
    Read([&] { root.OnlineTimeout(); });
    const auto servers = root.opc_da_server_list();
    for (int i = 0; i < servers.Count(); ++i) {
        const auto server = servers.server(i);
        server.host();
        server.catid();
        server.clsid();
        server.XML();
        Read([&] { server.enabled(); });
        Read([&] { server.authInfo(); });
    }
}

void Walk(const hwlayer::TXMLConfigurationType& root) {
    const auto layer = root.OPCLayer();
    for (int i = 0; i < layer.Count(); ++i) {
        const auto item = layer.Item(i);
        item.ID();
        item.Type();
        item.Tag();
        Read([&] { item.Class(); });
        Read([&] { item.ControllerType(); });
    }
}

void Walk(const virm2m::TXMLConfigurationType& root) {
    root.version();
    for (int i = 0; i < root.Count(); ++i) {
        const auto controller = root.Controller(i);
        controller.ID();
        Read([&] { controller.Name(); });
        Read([&] { controller.IP(); });
        Read([&] { controller.LuvertBaseID(); });
        Read([&] { controller.VIRM4_8(); });
        const auto lines = controller.Lines();
        for (int l = 0; l < lines.Count(); ++l) {
            Read([&] { lines.line(l).mode(); });
            lines.line(l).filter();
            lines.line(l).ignore_subdevice_settings();
        }
    }
}

void WalkItem(const iprslayer::TXMLItemType& item) {
    item.ID();
    item.Tag();
    Read([&] { item.DeviceNumber(); });
    Read([&] { item.InterfaceUART(); });
    Read([&] { item.Class(); });
    Read([&] { item.ChannelID(); });
    Read([&] { item.Category(); });
    Read([&] { item.Label(); });
    Read([&] { item.Inverted(); });
}

void WalkDevices(const iprslayer::TXMLDeviceTypeList& devices) {
    for (int i = 0; i < devices.Count(); ++i) {
        const auto device = devices.Device(i);
        device.ID();
        device.Tag();
        device.Name();
        device.DeviceIP();
        Read([&] { device.DeviceNumber(); });
        Read([&] { device.InterfaceUART(); });
        Read([&] { device.Class(); });
        Read([&] { device.Address(); });
        const auto items = device.Item();
        for (int k = 0; k < items.Count(); ++k)
            WalkItem(items.Item(k));
        WalkDevices(device.Device());
    }
}

void Walk(const iprslayer::TXMLConfigurationType& root) {
    Read([&] { root.Settings().Version(); });
    Read([&] { root.Settings().Driver().Version(); });
    root.Settings().Driver().ID();
    WalkDevices(root.Device());
}

void WalkObjects(const map::TXMLObjectTypeList& objects) {
    for (int i = 0; i < objects.Count(); ++i) {
        const auto object = objects.Object(i);
        object.Type();
        Read([&] { object.Tag(); });
        Read([&] { object.Label(); });
        Read([&] { object.AttachedView(); });
        Read([&] { object.Rect().Width(); });
        Read([&] { object.Font().Weight(); });
        Read([&] { object.Notification().Delta2().x(); });
        if (object.Node().child("Object"))
            WalkObjects(object.Object());
    }
}

void WalkViews(const map::TXMLContainerType& view) {
    view.id();
    view.title();
    view.backgroundColor();
    WalkObjects(view.Object());
    const auto views = view.Container();
    for (int i = 0; i < views.Count(); ++i)
        WalkViews(views.Container(i));
}

void Walk(const map::TXMLConfigurationType& root) {
    WalkViews(root.Container());
}

#if defined(LUVERT_FUZZ_DOCUMENT_opcclient)
const auto Load = &LoadOpcClientDocument;
#elif defined(LUVERT_FUZZ_DOCUMENT_hwlayer)
const auto Load = &LoadHwLayerDocument;
#elif defined(LUVERT_FUZZ_DOCUMENT_virm2m)
const auto Load = &LoadVirm2mDocument;
#elif defined(LUVERT_FUZZ_DOCUMENT_iprslayer)
const auto Load = &LoadIprsLayerDocument;
#elif defined(LUVERT_FUZZ_DOCUMENT_map)
const auto Load = [](const QString& file) { return LoadMapDocument(file); };
#define LUVERT_FUZZ_MAP
#else
#error "Which document? Define LUVERT_FUZZ_DOCUMENT_<name>."
#endif

// A mark-less file is read as UTF-8 when its bytes are valid UTF-8, else as Windows-1251: a
// Windows-1251 file whose last byte that is invalid in UTF-8 went away is read as UTF-8 next time.
// The detection decides, as designed; only the same format promises the same text.
bool ReadsAsWritten(const QString& file, const TXMLNode& root) {
    return DetectTextFormat(fuzz_support::ReadFile(file)) == root.OwnerDocument()->Format();
}

// The written file loads, with the same root, and saves to the same text.
void CheckSavedLoads(const TXMLNode& root, const QString& saved, const char* step) {
    root.OwnerDocument()->SaveToFile(saved);
    const QString text = root.OwnerDocument()->SaveToText();
    try {
        const auto again = Load(saved);
        fuzz_support::CheckXmlVerdict(saved, std::nullopt, step);
        FUZZ_CHECK(again.NodeName() == root.NodeName(), QString::fromLatin1(step));
        FUZZ_CHECK(!ReadsAsWritten(saved, root) || again.OwnerDocument()->SaveToText() == text,
                   QString::fromLatin1(step) + QStringLiteral(":\n") + text + QStringLiteral("\n--- again:\n") +
                       again.OwnerDocument()->SaveToText());
    } catch (const EMergeError& e) {
        fuzz_support::Fail("a saved document loads again", QString::fromLatin1(step) + u' ' + e.Message() +
                                                                QStringLiteral("\n") + text);
    }
}

#ifdef LUVERT_FUZZ_MAP
// The optimisation as the words say it: a nested view whose markup holds none of the prefixes goes,
// the others are searched in turn. Returns the protocol lines.
void ReferenceOptimize(const map::TXMLContainerType& view, QString path, const QStringList& tags, QStringList& log) {
    if (view.IsNull())
        return;  // a map without its root view has nothing to remove, and reading it adds nothing
    if (!path.isEmpty())
        path += QStringLiteral(" : ");
    auto views = view.Container();
    for (int i = 0; i < views.Count();) {
        const auto sub = views.Container(i);
        const QString xml = sub.XML();
        bool holds = false;
        for (const QString& tag : tags)
            holds = holds || (!tag.isEmpty() && xml.contains(tag));
        if (holds) {
            ReferenceOptimize(sub, path + sub.title(), tags, log);
            ++i;
        } else {
            log << QStringLiteral("Удаление вида: ") + path + sub.title();
            views.Remove(sub);
        }
    }
}

// Prefixes cut out of the map's own text at places the input's last bytes choose.
QStringList TagsFrom(const QByteArray& bytes, const QString& text) {
    QStringList tags;
    if (text.isEmpty() || bytes.size() < 6)
        return tags;
    for (int k = 0; k < 2; ++k) {
        const auto at = quint32(quint8(bytes[bytes.size() - 1 - 3 * k])) << 8 | quint8(bytes[bytes.size() - 2 - 3 * k]);
        const int length = 1 + quint8(bytes[bytes.size() - 3 - 3 * k]) % 24;
        tags << text.mid(qsizetype(at) * text.size() / 65536, length);
    }
    return tags;
}

// The views as the document reads them: each with its path, title, level and id.
void ReferenceList(const map::TXMLContainerType& view, const QString& path, int level, QStringList& list) {
    for (const auto sub : view.Container()) {
        const QString subPath = path + QStringLiteral(" : ") + sub.title();
        list << subPath + u'|' + sub.title() + u'|' + QString::number(level) + u'|' + sub.id();
        ReferenceList(sub, subPath, level + 1, list);
    }
}

QStringList Listed(const QList<TMapViewEntry>& entries) {
    QStringList list;
    for (const TMapViewEntry& entry : entries)
        list << entry.Path + u'|' + entry.Title + u'|' + QString::number(entry.Level) + u'|' + entry.ID;
    return list;
}

void CheckMap(const QByteArray& bytes, const QString& file) {
    TViewList views;
    QList<TMapViewEntry> entries;
    try {
        entries = views.Load(ReadCheckedSettingsText(file, TSettingsKind::Map), file);
    } catch (const EMergeError& e) {
        fuzz_support::Fail("a map that loads lists its views", e.Message());
    }
    FUZZ_CHECK(!entries.isEmpty(), QStringLiteral("the root view is always listed"));

    const auto reference = LoadMapDocument(file);
    // The list, read off the text, is the one the document gives.
    QStringList expectedList;
    const auto root = reference.Container();
    expectedList << root.title() + u'|' + root.title() + QStringLiteral("|1|") + root.id();
    if (!root.IsNull())  // a map without its root view lists it empty, and reading it adds nothing
        ReferenceList(root, root.title(), 1, expectedList);
    FUZZ_CHECK(Listed(entries) == expectedList, QStringLiteral("listed:\n") + Listed(entries).join(u'\n') +
                                                    QStringLiteral("\n--- the document's:\n") + expectedList.join(u'\n'));
    const QStringList tags = TagsFrom(bytes, reference.OwnerDocument()->SaveToText());

    // Optimised without a tree, the map is written as its whole document writes it.
    TTextFormat format;
    const QByteArray utf8 = ReadFileUtf8(file, &format);
    const std::string_view utf8View(utf8.constData(), size_t(utf8.size()));
    const TSettingsText mapText{utf8, format};
    try {
        const TOptimizedMap optimized = OptimizedMap(mapText, TMapIndex::Of(utf8View), tags, file);
        const TOptimizedMap whole = TreeOptimizedMap(mapText, file, tags);
        FUZZ_CHECK(optimized.Utf8 == whole.Utf8, QStringLiteral("tags: ") + tags.join(QStringLiteral(" | ")) +
                                                     QStringLiteral("\noptimized:\n") + QString::fromUtf8(optimized.Utf8) +
                                                     QStringLiteral("\n--- the document's:\n") + QString::fromUtf8(whole.Utf8));
        FUZZ_CHECK(Listed(optimized.Removed) == Listed(whole.Removed),
                   QStringLiteral("removed:\n") + Listed(optimized.Removed).join(u'\n') +
                       QStringLiteral("\n--- by the document:\n") + Listed(whole.Removed).join(u'\n'));
    } catch (const EMergeError& e) {
        fuzz_support::Fail("a map that loads can be optimised", e.Message());
    }
    QStringList expected;
    ReferenceOptimize(reference.Container(), QString(), tags, expected);

    QStringList log;
    try {
        TSettingsText text = ReadCheckedSettingsText(file, TSettingsKind::Map);
        const TMapIndex index = TMapIndex::Of(std::string_view(text.Utf8.constData(), size_t(text.Utf8.size())));
        OptimizeMap(file, tags, [&log](const QString& line) { log << line; }, text, index);
    } catch (const EMergeError& e) {
        fuzz_support::Fail("a map that loads can be optimised", e.Message());
    }
    FUZZ_CHECK(log == expected, QStringLiteral("tags: ") + tags.join(QStringLiteral(" | ")) +
                                    QStringLiteral("\nlog:\n") + log.join(u'\n') + QStringLiteral("\nexpected:\n") +
                                    expected.join(u'\n'));
    const auto optimised = LoadMapDocument(file);
    FUZZ_CHECK(!ReadsAsWritten(file, reference) ||
                   optimised.OwnerDocument()->SaveToText() == reference.OwnerDocument()->SaveToText(),
               QStringLiteral("the optimised map:\n") + optimised.OwnerDocument()->SaveToText() +
                   QStringLiteral("\n--- the reference's:\n") + reference.OwnerDocument()->SaveToText());
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = fuzz_support::TempPath(QStringLiteral("document.conf"));
    fuzz_support::WriteFile(file, bytes);

    decltype(Load(file)) root;
    try {
        root = Load(file);
    } catch (const EMergeError& e) {
        fuzz_support::CheckXmlVerdict(file, e.Message(), "the file");
        return 0;
    }
    fuzz_support::CheckXmlVerdict(file, std::nullopt, "the file");
    try {
        CheckSavedLoads(root, fuzz_support::TempPath(QStringLiteral("saved.conf")), "as loaded");
        Walk(root);
        CheckSavedLoads(root, fuzz_support::TempPath(QStringLiteral("walked.conf")), "after every accessor");
    } catch (const EMergeError&) {
        return 0;  // the document cannot be written in its own encoding, or a number does not read
    }
#ifdef LUVERT_FUZZ_MAP
    CheckMap(bytes, file);
#endif
    return 0;
}

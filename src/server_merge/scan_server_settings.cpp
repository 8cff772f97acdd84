#include "common/file_ops.h"
#include "common/settings_root.h"
#include "documents/merge_error.h"
#include "server_merge/server_merge.h"

#include <QHash>
#include <QSet>

#include <functional>

#include <pugixml.hpp>

namespace {

const QString kSourceTitle = QStringLiteral("[ОТКУДА]");
const QString kHwLayer = QStringLiteral("hwlayer.conf");
const QString kVirm2m = QStringLiteral("virm2m.conf");
const QString kIprsLayer = QStringLiteral("iprslayer.conf");

// Per name: whether an element of that name is carried over. The first offer of the name decides;
// an element whose name is offered nowhere stays behind.
QHash<QString, bool> CarriedOver(const TControllerChoice& choice) {
    QHash<QString, bool> carried;
    for (const TOfferedController& offer : choice.Source)
        if (!carried.contains(offer.Name))
            carried.insert(offer.Name, offer.Transfer);
    return carried;
}

// Removes the list's items that are not carried over, in one walk over the items.
template <class TList, class TNameOf>
void Prune(TList list, const TControllerChoice& choice, TNameOf nameOf) {
    using TItem = decltype(list.Item(0));
    const QHash<QString, bool> carried = CarriedOver(choice);
    pugi::xml_node host = list.Node();
    for (pugi::xml_node node = host.child(list.ItemName()); node;) {
        const pugi::xml_node next = node.next_sibling(list.ItemName());
        if (!carried.value(nameOf(TItem(list.Doc(), node)), false))
            host.remove_child(node);
        node = next;
    }
}

// A working copy is never written through whatever lies at its name.
void SaveWorkingCopy(const TXMLNode& root, const QString& fileName) {
    DeleteFileIfExists(fileName);
    root.OwnerDocument()->SaveToFile(fileName);
}

// The list's own items, read as plain pugixml nodes.
template <class TList, class TVisit>
void ForEachItem(const TList& list, TVisit visit) {
    for (pugi::xml_node node = list.Node().child(list.ItemName()); node; node = node.next_sibling(list.ItemName()))
        visit(node);
}

// Plain reads for the collision notes: the typed getters would add absent values to the copies.
QString AttrOf(pugi::xml_node node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}
QString ChildTextOf(pugi::xml_node node, const char* name) {
    return QString::fromUtf8(node.child(name).text().get());
}

using TKeyOf = QString (*)(pugi::xml_node);
using TMessage = std::function<TWarning(const QString& name, const QString& key)>;

// Notes every carried-over element whose key the destination already holds; the data stays as it is.
template <class TList>
void NoteCollisions(const TLogProc& Log, TWarnings& Warnings, const TList& destination, const TList& carried,
                    TKeyOf key, TKeyOf name, const TMessage& message) {
    QSet<QString> taken;
    ForEachItem(destination, [&](pugi::xml_node node) { taken.insert(key(node)); });
    taken.remove(QString());
    ForEachItem(carried, [&](pugi::xml_node node) {
        const QString value = key(node);
        if (taken.contains(value)) {
            Warnings.append(message(name(node), value));
            Log(Warnings.constLast().Text);
        }
    });
}

QString IDOf(pugi::xml_node node) { return AttrOf(node, "ID"); }
QString TagOf(pugi::xml_node node) { return AttrOf(node, "Tag"); }
QString NameAttrOf(pugi::xml_node node) { return AttrOf(node, "Name"); }
QString NameTextOf(pugi::xml_node node) { return ChildTextOf(node, "Name"); }
QString BaseIDOf(pugi::xml_node node) {
    bool ok = false;
    const int value = ChildTextOf(node, "LuvertBaseID").trimmed().toInt(&ok);
    return ok ? QString::number(value) : QString();
}

TMessage DeviceIDTaken(const QString& fileName) {
    return [fileName](const QString& name, const QString& id) {
        return TWarning{QStringLiteral("Внимание: устройство %1 переносится с ID %2, который уже есть в [КУДА] (%3)")
                            .arg(name, id, fileName),
                        QStringLiteral("deviceIdTaken"), name, id, fileName};
    };
}

TMessage BaseIDTaken() {
    return [](const QString& name, const QString& id) {
        return TWarning{QStringLiteral("Внимание: контроллер %1 переносится с LuvertBaseID %2, который уже есть в [КУДА] (%3)")
                            .arg(name, id, kVirm2m),
                        QStringLiteral("baseIdTaken"), name, id, kVirm2m};
    };
}

// Appends the carried elements of the working copy to the result's container; when that container
// holds none, the working copy becomes the result whole.
template <class TRoot, class TList>
void Glue(const TLogProc& Log, TWrittenFiles& Written, TWarnings& Warnings, const QString& fileName, const QString& resultFile, const QString& workingCopy,
          TRoot (*load)(const QString&), TList (*containerOf)(const TRoot&), TKeyOf key, TKeyOf name,
          const TMessage& message) {
    Log(QStringLiteral("Склеиваем файлы: ") + fileName);
    const TRoot result = load(resultFile);
    const TRoot source = load(workingCopy);
    TList into = containerOf(result);
    if (into.Count() > 0) {
        const TList carried = containerOf(source);
        NoteCollisions(Log, Warnings, into, carried, key, name, message);
        ForEachItem(carried, [&](pugi::xml_node node) { into.AppendCopy(TXMLNode(carried.Doc(), node)); });
        result.OwnerDocument()->SaveToFile(resultFile);
    } else {
        source.OwnerDocument()->SaveToFile(resultFile);
    }
    Written.append({resultFile});
}

hwlayer::IXMLOPCLayerType HwLayerContainer(const hwlayer::IXMLConfigurationType& root) { return root.OPCLayer(); }
virm2m::IXMLConfigurationType Virm2mContainer(const virm2m::IXMLConfigurationType& root) { return root; }
iprslayer::IXMLDeviceTypeList IprsLayerContainer(const iprslayer::IXMLConfigurationType& root) { return root.Device(); }

}  // namespace

TServerMerge::TServerMerge(IRunUi& Ui, const QString& FolderName, bool IgnoreGLORIP, TValidTags Tags)
    : Tags(std::move(Tags)), FUi(Ui), FRoot(FolderName), FIgnoreGLORIP(IgnoreGLORIP) {}

QString TServerMerge::SourceFile(const QString& name) const {
    return FRoot + paths::SourceServer() + name;
}

QString TServerMerge::WorkingCopy(const QString& name) const {
    return TempFileName(SourceFile(name));
}

QString TServerMerge::ResultFile(const QString& name) const {
    return FRoot + paths::ResultServer() + name;
}

void TServerMerge::Execute() {
    AnalyzeServerConfig(0);
    AnalyzeServerConfig(1);
    if (SourceInventory.isEmpty()) {
        Log(QStringLiteral("В конфигурации ОРС-сервера %1 не зарегистрировано ни одного контроллера").arg(kSourceTitle));
        return;
    }
    SelectControllers();
    UpdateScadaSettings();
    Log(QStringLiteral("Внесение изменений в конфигурацию OPC-сервера %1 ...").arg(kSourceTitle));
    PruneSourceDocuments();
    ConvertLocalController();
    RenameInServerFiles();
    GlueServerFiles();
    DeleteWorkingCopies();
}

void TServerMerge::SelectControllers() {
    Selection.Fill();
    Selection.Accept(FUi);
    // The server files and the map know a device by its present name alone: rows that show one
    // name are one device there, and the first of them answers for all.
    QHash<QString, int> first;
    for (int K = 0; K < Choice.Source.size(); ++K) {
        TOfferedController& offer = Choice.Source[K];
        const auto known = first.constFind(offer.Name);
        if (known == first.cend()) {
            first.insert(offer.Name, K);
            continue;
        }
        offer.Transfer = Choice.Source[*known].Transfer;
        offer.NewName = Choice.Source[*known].NewName;
    }
}

void TServerMerge::UpdateScadaSettings() {
    Log(QStringLiteral("Внесение изменений в конфигурацию SCADA %1 ...").arg(kSourceTitle));
    TSelectionOutcome outcome = BuildRenames(SourceInventory, Choice);
    Renames = std::move(outcome.Renames);
    ControllerTagPrefixes = std::move(outcome.ControllerTagPrefixes);
    if (outcome.LeftOut) {
        // The own server gives way to its carried-over devices; every other server that stays
        // keeps its views.
        Tags.ValidTags.removeAll(LocalServerTagPrefix);
        Tags.FValidateRemoteTags = true;
        Tags.ValidTags << ControllerTagPrefixes;
    }
    ApplyMapChanges(TempFileName(FRoot + paths::SourceScada() + QStringLiteral("map.conf")), Renames, LogProc());
    Log(QStringLiteral("Ok"));
}

void TServerMerge::PruneSourceDocuments() {
    Prune(SourceHwLayer.OPCLayer(), Choice, [](const hwlayer::IXMLItemType& item) { return item.Tag(); });
    SaveWorkingCopy(SourceHwLayer, WorkingCopy(kHwLayer));
    Prune(SourceVirm2m, Choice, [](const virm2m::IXMLControllerType& controller) { return controller.Name(); });
    SaveWorkingCopy(SourceVirm2m, WorkingCopy(kVirm2m));
    if (WithConcentrators()) {
        Prune(SourceIprsLayer.Device(), Choice, [](const iprslayer::IXMLDeviceType& device) { return device.Name(); });
        SaveWorkingCopy(SourceIprsLayer, WorkingCopy(kIprsLayer));
    }
}

int TServerMerge::LocalControllerEntry() const {
    for (int K = 0; K < SourceInventory.size(); ++K)
        if (SourceInventory[K].LocalController)
            return K;
    return -1;
}

void TServerMerge::ConvertLocalController() {
    // The local controller's own entry gives the name and number, wherever the list put it (a
    // Controller that claims its Item moves it back); without a carried-over entry nothing changes.
    const int K = LocalControllerEntry();
    if (!SourceHasLocalController || K < 0 || !Choice.Source[K].Transfer)
        return;
    hwlayer::IXMLOPCLayerType layer = SourceHwLayer.OPCLayer();
    QString id;
    bool found = false;
    for (int i = 0; i < layer.Count() && !found; ++i) {
        hwlayer::IXMLItemType item = layer.Item(i);
        if (item.Class() == LocalControllerClass && item.ID() == SourceInventory[K].GUID) {
            id = item.ID();
            item.SetClass(VIRM2MControllerClass);
            item.SetControllerType(QStringLiteral("VIRM2M"));
            found = true;
        }
    }
    // Its Item stayed behind with an offer of the same name that was not carried over.
    if (!found)
        return;
    SaveWorkingCopy(SourceHwLayer, WorkingCopy(kHwLayer));

    // A Controller that lists the local controller already becomes the networked one: one ID,
    // one Controller.
    const QByteArray idUtf8 = id.toUtf8();
    virm2m::IXMLControllerType controller(
        SourceVirm2m.Doc(), SourceVirm2m.Node().find_child_by_attribute("Controller", "ID", idUtf8.constData()));
    if (controller.IsNull()) {
        controller = SourceVirm2m.Add();
        controller.SetID(id);
    }
    // The present name: the renames that follow give it the new one together with every other
    // device, so that a name the local controller takes over from another device stays apart.
    controller.SetName(Choice.Source[K].Name);
    controller.SetIP(FUi.InputText(QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]"),
                                         QStringLiteral("Введите если знаете: "), QStringLiteral("192.168.1.100")));
    ConvertedController = K;
    ConvertedControllerIP = controller.IP();
    controller.SetLuvertBaseID(Choice.Source[K].NewID);
    controller.SetVIRM4_8(1);
    SaveWorkingCopy(SourceVirm2m, WorkingCopy(kVirm2m));
}

void TServerMerge::RenameInServerFiles() {
    ApplyChangesSimultaneously(WorkingCopy(kHwLayer), HwLayerChanges(Renames), LogProc());
    // The controllers' names are renamed in the document, so that only whole Name elements change;
    // the protocol shows the same lines as a substitution would.
    Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(WorkingCopy(kVirm2m)));
    for (const TChange& change : Virm2mChanges(Renames))
        Log(change.sFrom + QStringLiteral(" --> ") + change.sTo);
    RenameControllers(SourceVirm2m, Renames);
    SaveWorkingCopy(SourceVirm2m, WorkingCopy(kVirm2m));
    if (WithConcentrators()) {
        // Only the chosen top-level Devices: a nested one of the same name belongs to another concentrator.
        Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(WorkingCopy(kIprsLayer)));
        for (const TChange& change : IprsLayerChanges(Renames))
            Log(change.sFrom + QStringLiteral(" --> ") + change.sTo);
        RenameConcentrators(SourceIprsLayer, Renames);
        SaveWorkingCopy(SourceIprsLayer, WorkingCopy(kIprsLayer));
        Log(QStringLiteral("Ok"));
    }
}

void TServerMerge::GlueServerFiles() {
    Glue(LogProc(), Written, Warnings, kHwLayer, ResultFile(kHwLayer), WorkingCopy(kHwLayer), &LoadHwLayerDocument, &HwLayerContainer,
         &IDOf, &TagOf, DeviceIDTaken(kHwLayer));
    Glue(LogProc(), Written, Warnings, kVirm2m, ResultFile(kVirm2m), WorkingCopy(kVirm2m), &LoadVirm2mDocument, &Virm2mContainer,
         &BaseIDOf, &NameTextOf, BaseIDTaken());
    if (WithConcentrators())
        Glue(LogProc(), Written, Warnings, kIprsLayer, ResultFile(kIprsLayer), WorkingCopy(kIprsLayer), &LoadIprsLayerDocument,
             &IprsLayerContainer, &IDOf, &NameAttrOf, DeviceIDTaken(kIprsLayer));
    Log(QStringLiteral("Ok"));
}

void TServerMerge::DeleteWorkingCopies() {
    Log(QStringLiteral("Удаляем tmp-файлы"));
    DeleteFileIfExists(WorkingCopy(kVirm2m));
    DeleteFileIfExists(WorkingCopy(kHwLayer));
    if (WithConcentrators())
        DeleteFileIfExists(WorkingCopy(kIprsLayer));
    Log(QStringLiteral("Ok"));
}

TServerScan ScanServerSettings(const QString& FolderName, bool FIgnoreGLORIP, const TValidTags& Tags, IRunUi& Ui) {
    TServerScan found;
    ScanServerSettings(FolderName, FIgnoreGLORIP, Tags, Ui, found);
    return found;
}

void ScanServerSettings(const QString& FolderName, bool FIgnoreGLORIP, const TValidTags& Tags, IRunUi& Ui,
                        TServerScan& found) {
    TServerMerge merge(Ui, FolderName, FIgnoreGLORIP, Tags);
    const auto collect = [&merge, &found] {
        found.Tags = merge.Tags;
        found.Written = merge.Written;
        found.Choice = merge.Choice;
        found.Origins.clear();
        for (const VIRMInfo& device : std::as_const(merge.SourceInventory))
            found.Origins.append(device.Origin);
        found.LocalController = merge.LocalControllerEntry();
        found.ConvertedController = merge.ConvertedController;
        found.ConvertedControllerIP = merge.ConvertedControllerIP;
        found.Warnings = merge.Warnings;
        found.IgnoredControllers = merge.IgnoredControllers;
    };
    try {
        merge.Execute();
    } catch (...) {
        collect();
        throw;
    }
    collect();
    found.Finished = true;
}

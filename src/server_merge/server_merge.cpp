#include "server_merge/server_merge.h"

#include "common/file_ops.h"
#include "documents/merge_error.h"
#include "documents/shown_path.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace {

// Per name: whether an element of that name is carried over. The first offer of the name decides;
// an element whose name is offered nowhere stays behind.
QHash<QString, bool> CarriedOver(const TControllerChoice& choice) {
    QHash<QString, bool> carried;
    for (const TOfferedController& offer : choice.Source)
        if (!carried.contains(offer.Name))
            carried.insert(offer.Name, offer.Transfer);
    return carried;
}

// Removes the list's items that are not carried over.
template <class TList, class TNameOf>
void Prune(TList list, const TControllerChoice& choice, TNameOf nameOf) {
    const QHash<QString, bool> carried = CarriedOver(choice);
    const std::vector<typename TList::iterator::value_type> items(list.begin(), list.end());
    for (const auto& item : items)
        if (!carried.value(nameOf(item), false))
            list.Remove(item);
}

// A working copy is never written through whatever lies at its name.
void SaveWorkingCopy(const TXMLNode& root, const QString& fileName) {
    DeleteFileIfExists(fileName);
    root.OwnerDocument()->SaveToFile(fileName);
}

template <class TItem>
using TKeyOf = QString (*)(const TItem&);
using TMessage = std::function<TWarning(const QString& name, const QString& key)>;

// Notes every carried-over element whose key the destination already holds; the data stays as it is.
template <class TList, class TItem = typename TList::iterator::value_type>
void NoteCollisions(const TLogProc& Log, TWarnings& Warnings, const TList& destination, const TList& carried,
                    TKeyOf<TItem> key, TKeyOf<TItem> name, const TMessage& message) {
    QSet<QString> taken;
    for (const TItem item : destination)
        taken.insert(key(item));
    taken.remove(QString());
    for (const TItem item : carried) {
        const QString value = key(item);
        if (taken.contains(value)) {
            Warnings.append(message(name(item), value));
            Log(Warnings.constLast().Text);
        }
    }
}

template <class TItem>
QString IDOf(const TItem& item) { return item.ID(); }
QString TagOf(const hwlayer::TXMLItemType& item) { return item.Tag(); }
QString NameOfDevice(const iprslayer::TXMLDeviceType& device) { return device.Name(); }
// A note only reports: an element with more than one text (which the typed reads refuse) gives
// its first text here, and the merge goes on.
QString FirstTextOf(const TXMLNode& element, const char* child) {
    return QString::fromUtf8(element.Node().child(child).text().get());
}
QString NameOf(const virm2m::TXMLControllerType& controller) { return FirstTextOf(controller, "Name"); }
// A number as the destination reads it: blanks around it and leading zeros do not make it another.
QString BaseIDOf(const virm2m::TXMLControllerType& controller) {
    bool ok = false;
    const int value = FirstTextOf(controller, "LuvertBaseID").trimmed().toInt(&ok);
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
    const QString fileName = TWorkspace::FileName(TSettingsKind::Virm2m);
    return [fileName](const QString& name, const QString& id) {
        return TWarning{QStringLiteral("Внимание: контроллер %1 переносится с LuvertBaseID %2, который уже есть в [КУДА] (%3)")
                            .arg(name, id, fileName),
                        QStringLiteral("baseIdTaken"), name, id, fileName};
    };
}

// How the result's file and the working copy of one kind are glued: the container of the carried
// elements, and the key and name of the collision notes.
template <class TRoot, class TList>
struct TGlueRule {
    using TItem = typename TList::iterator::value_type;
    TSettingsKind Kind;
    TRoot (*Load)(const QString&);
    TList (*ContainerOf)(const TRoot&);
    TKeyOf<TItem> Key;
    TKeyOf<TItem> Name;
    TMessage Message;
};

// Appends the carried elements of the working copy to the result's container; when that container
// holds none, the working copy becomes the result whole.
template <class TRoot, class TList>
void Glue(const TLogProc& Log, const TWorkspace& files, const TGlueRule<TRoot, TList>& rule, TWrittenFiles& Written,
          TWarnings& Warnings) {
    const QString resultFile = files.Result(rule.Kind);
    Log(QStringLiteral("Склеиваем файлы: ") + TWorkspace::FileName(rule.Kind));
    const TRoot result = rule.Load(resultFile);
    const TRoot source = rule.Load(files.WorkingCopy(rule.Kind));
    TList into = rule.ContainerOf(result);
    if (into.Count() > 0) {
        const TList carried = rule.ContainerOf(source);
        NoteCollisions(Log, Warnings, into, carried, rule.Key, rule.Name, rule.Message);
        for (const auto item : carried)
            into.AppendCopy(item);
        result.OwnerDocument()->SaveToFile(resultFile);
    } else {
        source.OwnerDocument()->SaveToFile(resultFile);
    }
    Written.append({resultFile});
}

hwlayer::TXMLOPCLayerType HwLayerContainer(const hwlayer::TXMLConfigurationType& root) { return root.OPCLayer(); }
virm2m::TXMLConfigurationType Virm2mContainer(const virm2m::TXMLConfigurationType& root) { return root; }
iprslayer::TXMLDeviceTypeList IprsLayerContainer(const iprslayer::TXMLConfigurationType& root) { return root.Device(); }

}  // namespace

TServerMerge::TServerMerge(IRunUi& Ui, const TWorkspace& Files, bool SkipConcentrators, TKeptTags Tags)
    : Tags(std::move(Tags)), FUi(Ui), FFiles(Files), FSkipConcentrators(SkipConcentrators) {}

void TServerMerge::ReadInventory(TSide Side) {
    TServerInventory read = ReadServerInventory(FFiles, Side, FSkipConcentrators, LogProc());
    IgnoredControllers << read.IgnoredControllers;
    if (Side == TSide::Destination) {
        // The destination's documents go now; the source's are pruned and saved later.
        DestInventory = std::move(read.Devices);
        return;
    }
    SourceInventory = std::move(read.Devices);
    SourceHasLocalController = read.HasLocalController;
    SourceHwLayer = read.HwLayer;
    SourceVirm2m = read.Virm2m;
    SourceIprsLayer = read.IprsLayer;
}

void TServerMerge::Execute(TSettingsText& SourceMap) {
    const QString sourceTitle = SideTitle(TSide::Source);
    ReadInventory(TSide::Destination);
    ReadInventory(TSide::Source);
    if (SourceInventory.isEmpty()) {
        Log(QStringLiteral("В конфигурации ОРС-сервера %1 не зарегистрировано ни одного контроллера").arg(sourceTitle));
        return;
    }
    SelectControllers();
    UpdateScadaSettings(SourceMap);
    Log(QStringLiteral("Внесение изменений в конфигурацию OPC-сервера %1 ...").arg(sourceTitle));
    PruneSourceDocuments();
    ConvertLocalController();
    RenameInServerFiles();
    GlueServerFiles();
    // The carried controllers are the working copy's, under their new names, as the result got them.
    QHash<QString, std::optional<int>> numbers;
    for (const virm2m::TXMLControllerType controller : SourceVirm2m) {
        bool ok = false;
        const int value = FirstTextOf(controller, "LuvertBaseID").trimmed().toInt(&ok);
        numbers.insert(NameOf(controller), ok ? std::optional<int>(value) : std::nullopt);
    }
    Numbers.clear();
    for (const TOfferedController& offer : std::as_const(Choice.Source))
        Numbers.append(offer.Transfer ? numbers.value(offer.NewName) : std::nullopt);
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

void TServerMerge::UpdateScadaSettings(TSettingsText& SourceMap) {
    Log(QStringLiteral("Внесение изменений в конфигурацию SCADA %1 ...").arg(SideTitle(TSide::Source)));
    TSelectionOutcome outcome = BuildRenames(SourceInventory, Choice);
    Renames = std::move(outcome.Renames);
    ControllerTagPrefixes = std::move(outcome.ControllerTagPrefixes);
    if (outcome.LeftOut) {
        // The own server gives way to its carried-over devices; every other server that stays
        // keeps its views.
        Tags.Prefixes.removeAll(LocalServerTagPrefix);
        Tags.Restricted = true;
        Tags.Prefixes << ControllerTagPrefixes;
    }
    ApplyMapChanges(FFiles.WorkingCopy(TSettingsKind::Map), Renames, LogProc(), SourceMap);
    Log(QStringLiteral("Ok"));
}

void TServerMerge::PruneSourceDocuments() {
    WroteWorkingCopies = true;
    Prune(SourceHwLayer.OPCLayer(), Choice, &TagOf);
    SaveWorkingCopy(SourceHwLayer, FFiles.WorkingCopy(TSettingsKind::HwLayer));
    Prune(SourceVirm2m, Choice, [](const virm2m::TXMLControllerType& controller) { return controller.Name(); });
    SaveWorkingCopy(SourceVirm2m, FFiles.WorkingCopy(TSettingsKind::Virm2m));
    if (WithConcentrators()) {
        Prune(SourceIprsLayer.Device(), Choice, &NameOfDevice);
        SaveWorkingCopy(SourceIprsLayer, FFiles.WorkingCopy(TSettingsKind::IprsLayer));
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
    QString id;
    bool found = false;
    for (hwlayer::TXMLItemType item : SourceHwLayer.OPCLayer())
        if (item.Class() == LocalControllerClass && item.ID() == SourceInventory[K].GUID) {
            id = item.ID();
            item.SetClass(VIRM2MControllerClass);
            item.SetControllerType(QStringLiteral("VIRM2M"));
            found = true;
            break;
        }
    // Its Item stayed behind with an offer of the same name that was not carried over.
    if (!found)
        return;
    SaveWorkingCopy(SourceHwLayer, FFiles.WorkingCopy(TSettingsKind::HwLayer));

    // A Controller that lists the local controller already becomes the networked one: one ID,
    // one Controller.
    virm2m::TXMLControllerType controller;
    for (const virm2m::TXMLControllerType listed : SourceVirm2m)
        if (listed.ID() == id) {
            controller = listed;
            break;
        }
    if (controller.IsNull()) {
        controller = SourceVirm2m.Add();
        controller.SetID(id);
    }
    // The present name: the renames that follow give it the new one together with every other
    // device, so that a name the local controller takes over from another device stays apart.
    controller.SetName(Choice.Source[K].Name);
    const QString caption = QStringLiteral("IP-адрес ПК OPC-сервера [ОТКУДА]");
    const QString defaultAddress = QStringLiteral("192.168.1.100");
    const QString prompt = QStringLiteral("Введите если знаете: ");
    QString address = FUi.InputText(caption, prompt, defaultAddress);
    // The address goes into virm2m.conf, where nothing but an IPv4 address serves; Cancel gives the default.
    while (!IsIPv4Address(address)) {
        FUi.ShowError(NotIPv4Message(address));
        address = FUi.InputText(caption, prompt, defaultAddress);
    }
    // Cancel gives the default too: the protocol says which address the controller got.
    Log(caption + QStringLiteral(": ") + address +
        (address == defaultAddress ? QStringLiteral(" (по умолчанию)") : QString()));
    controller.SetIP(address);
    ConvertedController = K;
    ConvertedControllerIP = controller.IP();
    controller.SetLuvertBaseID(Choice.Source[K].NewID);
    controller.SetVIRM4_8(1);
    SaveWorkingCopy(SourceVirm2m, FFiles.WorkingCopy(TSettingsKind::Virm2m));
}

void TServerMerge::RenameInServerFiles() {
    ApplyHwLayerChanges(FFiles.WorkingCopy(TSettingsKind::HwLayer), Renames, LogProc());
    // The controllers' names are renamed in the document, so that only whole Name elements change;
    // the protocol shows the same lines as a substitution would.
    Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(FFiles.WorkingCopy(TSettingsKind::Virm2m)));
    for (const TChange& change : Virm2mChanges(Renames))
        Log(change.From + QStringLiteral(" --> ") + change.To);
    RenameControllers(SourceVirm2m, Renames);
    SaveWorkingCopy(SourceVirm2m, FFiles.WorkingCopy(TSettingsKind::Virm2m));
    if (WithConcentrators()) {
        // Only the chosen top-level Devices: a nested one of the same name belongs to another concentrator.
        Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(FFiles.WorkingCopy(TSettingsKind::IprsLayer)));
        for (const TChange& change : IprsLayerChanges(Renames))
            Log(change.From + QStringLiteral(" --> ") + change.To);
        RenameConcentrators(SourceIprsLayer, Renames);
        SaveWorkingCopy(SourceIprsLayer, FFiles.WorkingCopy(TSettingsKind::IprsLayer));
        Log(QStringLiteral("Ok"));
    }
}

void TServerMerge::GlueServerFiles() {
    const TLogProc log = LogProc();
    const QString hwLayer = TWorkspace::FileName(TSettingsKind::HwLayer);
    Glue(log, FFiles,
         TGlueRule<hwlayer::TXMLConfigurationType, hwlayer::TXMLOPCLayerType>{
             TSettingsKind::HwLayer, &LoadHwLayerDocument, &HwLayerContainer, &IDOf, &TagOf, DeviceIDTaken(hwLayer)},
         Written, Warnings);
    Glue(log, FFiles,
         TGlueRule<virm2m::TXMLConfigurationType, virm2m::TXMLConfigurationType>{
             TSettingsKind::Virm2m, &LoadVirm2mDocument, &Virm2mContainer, &BaseIDOf, &NameOf, BaseIDTaken()},
         Written, Warnings);
    if (WithConcentrators()) {
        const QString iprsLayer = TWorkspace::FileName(TSettingsKind::IprsLayer);
        Glue(log, FFiles,
             TGlueRule<iprslayer::TXMLConfigurationType, iprslayer::TXMLDeviceTypeList>{
                 TSettingsKind::IprsLayer, &LoadIprsLayerDocument, &IprsLayerContainer, &IDOf, &NameOfDevice,
                 DeviceIDTaken(iprsLayer)},
             Written, Warnings);
    }
    Log(QStringLiteral("Ok"));
}

void MergeServerSettings(const TWorkspace& files, bool SkipConcentrators, const TKeptTags& Tags, IRunUi& Ui,
                         TSettingsText& SourceMap, TServerFindings& found) {
    TServerMerge merge(Ui, files, SkipConcentrators, Tags);
    const auto collect = [&merge, &found] {
        found.Tags = merge.Tags;
        found.Written = merge.Written;
        found.Choice = merge.Choice;
        found.Origins.clear();
        for (const TDevice& device : std::as_const(merge.SourceInventory))
            found.Origins.append(device.Origin);
        found.LocalController = merge.LocalControllerEntry();
        found.ConvertedController = merge.ConvertedController;
        found.ConvertedControllerIP = merge.ConvertedControllerIP;
        found.Numbers = merge.Numbers;
        found.Warnings = merge.Warnings;
        found.IgnoredControllers = merge.IgnoredControllers;
        found.WroteWorkingCopies = merge.WroteWorkingCopies;
    };
    try {
        merge.Execute(SourceMap);
    } catch (...) {
        collect();
        throw;
    }
    collect();
    found.Finished = true;
}

#include "scada_merge/scada_merge.h"

#include "common/working_copies.h"
#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/opcclient.h"
#include "documents/shown_path.h"
#include "documents/text_encoding.h"
#include "documents/text_file.h"
#include "documents/xml_text.h"

#include <QSet>

namespace {

const QString kLocalhost = QStringLiteral("localhost");
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kOpcDaCategory = QStringLiteral("63D5F432-CFE4-11D1-B2C8-0060083BA1FB");
const QString kOwnServerClass = QStringLiteral("188D08EC-72CB-425B-8EA8-EE2308736440");

// A host's tags on a map: the brace keeps host 10.0.0.1 apart from 10.0.0.12.
QString HostTagPrefix(const QString& host) {
    return QStringLiteral("DA.[") + host + u'{';
}

// A server's tags on a map: a server is its host and its class, as the tags name it.
QString ServerTagPrefix(const QString& host, const QString& clsid) {
    return HostTagPrefix(host) + clsid + QStringLiteral("}].");
}

// The merged list must still be an OPC client settings file, with the new servers inside its
// server list, before it replaces the result.
void CheckMergedList(const QString& text, const TTextFormat& format, const QString& fileName, int expectedServers) {
    int servers = -1;
    try {
        const TXMLDocumentPtr doc = TXMLDocument::Parse(text, format, fileName);
        servers = opcclient::TXMLOpcclientType(doc, doc->Root("opcclient")).opc_da_server_list().Count();
    } catch (const EMergeError& e) {
        throw EMergeError(QStringLiteral("Склеенный файл не записан: ") + e.Message());
    }
    if (servers != expectedServers)
        throw EMergeError(QStringLiteral("Склеенный файл не записан: в файле %1 новые ОРС-сервера не попадают в список "
                                         "opc_da_server_list").arg(ShownPath(fileName)));
}

// The state that the two analyses share.
struct TScadaAnalysis {
    TScadaAnalysis(IRunUi& ui, const TWorkspace& files, TRunMaps& maps, bool emptyDestination)
        : Ui(ui), Files(files), Maps(maps), EmptyDestination(emptyDestination) {}

    IRunUi& Ui;
    const TWorkspace& Files;
    TRunMaps& Maps;
    bool EmptyDestination;
    QString AnalysedHost;
    bool SourceUsesOwnServer = false;
    TWrittenFiles Written;

    void Log(const QString& line) { Ui.Log(line); }

    // The destination's files are rewritten in the result, the source's in its working copies.
    QString Rewritten(TSide side, TSettingsKind kind) const {
        return side == TSide::Destination ? Files.Result(kind) : Files.WorkingCopy(kind);
    }

    // The host is a value: every form XML reads as it ('127.0.0.1', "127.0.0.&#49;") is rewritten,
    // in the list's attribute values and in the map's tags. The protocol shows the usual form.
    void ReplaceHostByLocalhost(TSide side) {
        const QString list = Rewritten(side, TSettingsKind::OpcClient);
        const QString q = QStringLiteral("\"");
        const TLogProc log = [this](const QString& line) { Ui.Log(line); };
        RewriteSettingsFile(list, {TChange{q + AnalysedHost + q, q + kLocalhost + q, 0}}, {{AnalysedHost, kLocalhost}},
                            {true, QString()}, log);
        const QString map = Rewritten(side, TSettingsKind::Map);
        const TChange tags{HostTagPrefix(AnalysedHost), HostTagPrefix(kLocalhost), 0};
        RewriteSettingsFile(map, {tags}, {{tags.From, tags.To}}, {}, log, side == TSide::Source ? &Maps.Source : &Maps.Result);
        if (side == TSide::Destination) {
            Written.append({list, false});
            Written.append({map, false});
        }
    }

    void AnalyzeScadaConfig(TSide Side) {
        const QString side = SideTitle(Side);
        // The destination's list as read; the source's working copy, where a loopback host may change.
        const QString file = Side == TSide::Destination ? Files.Input(Side, TSettingsKind::OpcClient)
                                                        : Files.WorkingCopy(TSettingsKind::OpcClient);
        Log(QStringLiteral("Анализ конфигурации SCADA %1 ...").arg(side));
        const opcclient::TXMLOpcclientType config = LoadOpcClientDocument(file);
        auto servers = config.opc_da_server_list();
        if (servers.Count() == 0 && Side == TSide::Destination && EmptyDestination) {
            // Only lets the analysis go on; the document is never saved.
            auto server = servers.Add();
            server.Sethost(kLocalhost);
            server.Setcatid(kOpcDaCategory);
            server.Setclsid(kOwnServerClass);
            server.Setenabled(1);
        }
        const int count = servers.Count();
        if (count == 0)
            throw EMergeError(QStringLiteral("Отсутствуют зарегистрированные ОРС-сервера"));
        if (count == 1) {
            AnalysedHost = servers.server(0).host();
            if (AnalysedHost == kLoopback) {
                ReplaceHostByLocalhost(Side);
                SourceUsesOwnServer = SourceUsesOwnServer || Side == TSide::Source;
            } else if (AnalysedHost == kLocalhost) {
                SourceUsesOwnServer = SourceUsesOwnServer || Side == TSide::Source;
            } else {
                const QString question = QStringLiteral("В SCADA %1 зарегистрирован один ОРС-сервер\r\nс IP-адресом: %2\r\n"
                                                        "Это IP-адрес машины SCADA?").arg(side, AnalysedHost);
                if (Ui.Confirm(TQuestion::OwnServerHost, AnalysedHost, question, TDialogIcon::Question)) {
                    ReplaceHostByLocalhost(Side);
                    SourceUsesOwnServer = SourceUsesOwnServer || Side == TSide::Source;
                }
            }
        } else {
            for (const auto server : servers)
                if (server.host() == kLoopback) {
                    AnalysedHost = kLoopback;
                    ReplaceHostByLocalhost(Side);
                    break;
                }
        }
        Log(QStringLiteral("Ok"));
    }
};

}  // namespace

void MergeScadaSettings(const TWorkspace& files, bool EmptyDestination, IRunUi& Ui, TRunMaps& Maps,
                        TScadaFindings& found) {
    TScadaAnalysis scan(Ui, files, Maps, EmptyDestination);
    found = {};
    const auto Log = [&Ui](const QString& line) { Ui.Log(line); };
    const QString listCopy = files.WorkingCopy(TSettingsKind::OpcClient);
    const QString mapCopy = files.WorkingCopy(TSettingsKind::Map);

    scan.SourceUsesOwnServer = false;
    scan.AnalyzeScadaConfig(TSide::Destination);
    scan.AnalyzeScadaConfig(TSide::Source);
    found.Written = scan.Written;
    if (scan.SourceUsesOwnServer) {
        found.SourceUsesOwnServer = true;
        return;
    }

    Log(QStringLiteral("В SCADA %1 зарегистрировано несколько ОРС-серверов или один удаленный OPC-сервер")
            .arg(SideTitle(TSide::Source)));
    Log(QStringLiteral("Проверка конфигурации..."));
    // The map as its lines joined would give it, searched in place when its breaks are CR LF already.
    QByteArray normalized;
    const QByteArrayView mapText = NormalText(QByteArrayView(Maps.Source.Utf8), normalized);
    const QString resultList = files.Result(TSettingsKind::OpcClient);
    const opcclient::TXMLOpcclientType dest = LoadOpcClientDocument(resultList);
    const opcclient::TXMLOpcclientType source = LoadOpcClientDocument(listCopy);

    QList<TOpcServerRow> rows;
    QList<int> rowServers;  // the source server of each row
    const auto sourceServers = source.opc_da_server_list();
    for (const auto server : sourceServers) {
        const QString host = server.host();
        Log(QString::number(found.Servers.size() + 1) + QStringLiteral(". ОРC-Сервер IP: ") + host);
        Log(QStringLiteral("Поиск тегов на  карте ..."));
        if (host == kLocalhost)
            found.SourceUsesOwnServer = true;
        TOpcServerOutcome outcome;
        outcome.Host = host;
        outcome.Clsid = server.clsid();
        outcome.TagsOnMap = XmlContains(mapText, ServerTagPrefix(host, outcome.Clsid));
        if (outcome.TagsOnMap) {
            Log(QStringLiteral("Ok"));
            rows.append({host, true, outcome.Clsid});
            rowServers.append(int(found.Servers.size()));
        } else {
            Log(QStringLiteral("Теги не найдены, игнорируем данный ОРС-сервер"));
        }
        found.Servers.append(outcome);
    }
    Log(QStringLiteral("Ok"));

    if (rows.size() >= 2) {
        Log(QStringLiteral("Следует выбрать ОРС-сервера, которые будут перенесены"));
        if (!Ui.SelectOpcServers(rows))
            throw EMergeError(QStringLiteral("Прервано пользователем"));
        for (qsizetype r = 0; r < rows.size();) {
            if (rows[r].Transfer) {
                ++r;
                continue;
            }
            found.Tags.Restricted = true;
            Log(QStringLiteral("%1 - не выбран").arg(rows[r].Host));
            if (rows[r].Host == kLocalhost)
                found.SourceUsesOwnServer = false;
            rows.removeAt(r);
            rowServers.removeAt(r);
        }
        Log(QStringLiteral("Ok"));
    }
    // The servers that stay, also when none was left out: when the server side narrows the own
    // server to its carried devices, the views of every other server that stays keep their place.
    for (const int i : std::as_const(rowServers))
        found.Tags.Prefixes.append(ServerTagPrefix(found.Servers[i].Host, found.Servers[i].Clsid));

    Log(QStringLiteral("Склеиваем файлы: ") + TWorkspace::FileName(TSettingsKind::OpcClient));
    TTextFile merged = TTextFile::Load(resultList);
    // New servers go in front of the line that closes the server list.
    qsizetype insertAt = -1;
    for (qsizetype i = merged.Lines.size() - 1; i >= 0 && insertAt < 0; --i)
        if (merged.Lines[i].contains(QStringLiteral("</opc_da_server_list>")))
            insertAt = i;
    QSet<QString> destServerTags;
    const auto destServers = dest.opc_da_server_list();
    for (const auto server : destServers)
        destServerTags.insert(ServerTagPrefix(server.host(), server.clsid()));
    const QSet<int> selected(rowServers.cbegin(), rowServers.cend());
    QStringList added;
    int i = 0;
    for (const auto server : sourceServers) {
        TOpcServerOutcome& outcome = found.Servers[i];
        outcome.Ticked = selected.contains(i++);
        outcome.Present = destServerTags.contains(ServerTagPrefix(outcome.Host, outcome.Clsid));
        outcome.Added = outcome.Ticked && !outcome.Present;
        outcome.Decided = true;
        if (outcome.Added)
            added.append(server.XML());
    }
    if (!added.isEmpty()) {
        if (insertAt < 0)
            throw EMergeError(QStringLiteral("В файле %1 нет строки со списком ОРС-серверов (</opc_da_server_list>); "
                                             "файл не изменён").arg(ShownPath(resultList)));
        for (qsizetype k = 0; k < added.size(); ++k)
            merged.Lines.insert(insertAt + k, added[k]);
        CheckMergedList(JoinLines(merged.Lines), merged.Format, resultList, destServers.Count() + int(added.size()));
    }
    merged.Save(resultList);
    found.Written.append({resultList});
    Log(QStringLiteral("Ok"));
}

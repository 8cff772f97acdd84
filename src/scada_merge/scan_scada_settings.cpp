/*
 * Brings the OPC server lists of two SCADA workstations together in the result folder, on text
 * files edited in place. The source's list and map are first copied to working files; then the
 * destination and the source are analysed in turn through one shared state, which may turn a
 * workstation's own address into localhost. When the source's single server is its own, the run
 * ends there. Otherwise the source's servers are matched with the tags on its map, offered for
 * choice, and the chosen ones that the destination lacks are inserted into the result's list. The
 * result folder must already hold its files.
 */
#include "scada_merge/scan_scada_settings.h"

#include "common/file_ops.h"
#include "common/settings_root.h"
#include "common/working_copies.h"
#include "documents/merge_error.h"
#include "documents/opcclient.h"
#include "documents/text_file.h"
#include "documents/xml_text.h"

#include <QSet>

namespace {

const QString kLocalhost = QStringLiteral("localhost");
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kOpcDaCategory = QStringLiteral("63D5F432-CFE4-11D1-B2C8-0060083BA1FB");
const QString kOwnServerClass = QStringLiteral("188D08EC-72CB-425B-8EA8-EE2308736440");

// Side is 0 for the destination; any other value is taken as the source.
QString SideName(int Side) {
    return Side == 0 ? QStringLiteral("[КУДА]") : QStringLiteral("[ОТКУДА]");
}

// A host's tags on a map: the brace keeps host 10.0.0.1 apart from 10.0.0.12.
QString HostTagPrefix(const QString& host) {
    return QStringLiteral("DA.[") + host + u'{';
}

// A server's tags on a map: a server is its host and its class, as the tags name it.
QString ServerTagPrefix(const QString& host, const QString& clsid) {
    return HostTagPrefix(host) + clsid + QStringLiteral("}].");
}

// Rewrites a file as text the way ApplyChanges does, logging the one change as it would. Replace
// gives the changed text (with CR LF breaks) or false when nothing changes.
template <class TReplace>
void RewriteFile(const QString& file, const TChange& change, const TLogProc& Log, TReplace Replace) {
    TFileText read = TFileText::Read(file);
    Log(QStringLiteral("Вношу изменения в файл: ") + ShownPath(file));
    // Logged before the replacement is tried, so the protocol shows the change even when the text
    // has no match.
    Log(change.sFrom + QStringLiteral(" --> ") + change.sTo);
    QString normalized, changed;
    // The view may point into read or into normalized, so both must outlive the write below.
    const QStringView text = NormalText(read.Text(), normalized);
    TTextWriter out(file, read.Format());
    // Without a match the normalized text is written all the same.
    out.Write(Replace(text, changed) ? QStringView(changed) : text);
    // Released after the last use of text and before the commit, because the writer was opened on
    // the same path.
    read.Release();
    out.Commit();
}

// The merged list must still be an OPC client settings file, with the new servers inside its
// server list, before it replaces the result.
void CheckMergedList(const QString& text, const TTextFormat& format, const QString& fileName, int expectedServers) {
    int servers = -1;
    try {
        const TXMLDocumentPtr doc = TXMLDocument::Parse(text, format, fileName);
        // Being parseable is not enough: if the list's opening and closing tags share a line, the
        // new servers land in front of the list, and the count shows it.
        servers = opcclient::TXMLOpcclientType(doc, doc->Root("opcclient")).opc_da_server_list().Count();
    } catch (const EMergeError& e) {
        throw EMergeError(QStringLiteral("Склеенный файл не записан: ") + e.Message());
    }
    // With 3 servers in the destination and 2 added, the list must hold 5.
    if (servers != expectedServers)
        throw EMergeError(QStringLiteral("Склеенный файл не записан: в файле %1 новые ОРС-сервера не попадают в список "
                                         "opc_da_server_list").arg(ShownPath(fileName)));
}

// The state that the two analyses share.
struct TScadaAnalysis {
    TScadaAnalysis(IRunUi& ui, const QString& root, bool emptyLocal) : Ui(ui), Root(root), chkEmptyLocal(emptyLocal) {}

    IRunUi& Ui;
    QString Root;
    bool chkEmptyLocal;
    // ReplaceHostByLocalhost takes the host to replace from here, so it must be set before that
    // call.
    QString AnalysedHost;
    // Raised by the source's analysis alone; the destination's leaves it as it is.
    bool SourceUsesOwnServer = false;
    TWrittenFiles Written;

    void Log(const QString& line) { Ui.Log(line); }
    void ApplyChanges(const QString& file, const TChanges& changes) {
        ::ApplyChanges(file, changes, [this](const QString& line) { Ui.Log(line); });
    }

    // File names are appended directly to this path and the next, so both must end with a
    // separator.
    QString SourceScada() const { return Root + paths::SourceScada(); }
    QString ResultScada() const { return Root + paths::ResultScada(); }

    // The host is a value: every form XML reads as it ('127.0.0.1', "127.0.0.&#49;") is rewritten,
    // in the list's attribute values and in the map's tags. The protocol shows the usual form.
    void ReplaceHostByLocalhost(int Side) {
        // The input files stay untouched: the destination's change goes to the result, the
        // source's to its working copy.
        const QString list = Side == 0 ? ResultScada() + QStringLiteral("opcclient.conf")
                                       : TempFileName(SourceScada() + QStringLiteral("opcclient.conf"));
        // The quotes serve the logged line; the replacement itself is given the bare host.
        const QString q = QStringLiteral("\"");
        const TLogProc log = [this](const QString& line) { Ui.Log(line); };
        RewriteFile(list, TChange{q + AnalysedHost + q, q + kLocalhost + q, 0}, log,
                    [this](QStringView text, QString& changed) {
                        return XmlReplaceAttributeValues(text, AnalysedHost, kLocalhost, changed);
                    });
        const QString map = Side == 0 ? ResultScada() + QStringLiteral("map.conf")
                                      : TempFileName(SourceScada() + QStringLiteral("map.conf"));
        RewriteFile(map, TChange{HostTagPrefix(AnalysedHost), HostTagPrefix(kLocalhost), 0}, log,
                    [this](QStringView text, QString& changed) {
                        return XmlReplace(text, HostTagPrefix(AnalysedHost), HostTagPrefix(kLocalhost), changed);
                    });
        // Working copies are not part of the result, so they are not recorded as written.
        if (Side == 0) {
            Written.append({list, false});
            Written.append({map, false});
        }
    }

    void AnalyzeScadaConfig(int Side) {
        const QString side = SideName(Side);
        const QString file = Side == 0 ? Root + paths::DestScada() + QStringLiteral("opcclient.conf")
                                       : TempFileName(SourceScada() + QStringLiteral("opcclient.conf"));
        Log(QStringLiteral("Анализ конфигурации SCADA %1 ...").arg(side));
        const opcclient::IXMLOpcclientType config = LoadOpcClientDocument(file);
        auto servers = config.opc_da_server_list();
        if (servers.Count() == 0 && Side == 0 && chkEmptyLocal) {
            // Only lets the analysis go on; the document is never saved.
            auto server = servers.Add();
            server.Sethost(kLocalhost);
            server.Setcatid(kOpcDaCategory);
            server.Setclsid(kOwnServerClass);
            server.Setenabled(1);
        }
        const int count = servers.Count();
        // An empty source list ends the run here, whatever chkEmptyLocal says.
        if (count == 0)
            throw EMergeError(QStringLiteral("Отсутствуют зарегистрированные ОРС-сервера"));
        if (count == 1) {
            AnalysedHost = servers.server(0).host();
            if (AnalysedHost == kLoopback) {
                ReplaceHostByLocalhost(Side);
                SourceUsesOwnServer = SourceUsesOwnServer || Side == 1;
            } else if (AnalysedHost == kLocalhost) {
                SourceUsesOwnServer = SourceUsesOwnServer || Side == 1;
            } else {
                // Another address may still be this machine's own, which the list cannot tell. A
                // "no" keeps the host, and the server counts as remote.
                const QString question = QStringLiteral("В SCADA %1 зарегистрирован один ОРС-сервер\r\nс IP-адресом: %2\r\n"
                                                        "Это IP-адрес машины SCADA?").arg(side, AnalysedHost);
                if (Ui.Confirm(TQuestion::OwnServerHost, AnalysedHost, question, TDialogIcon::Question)) {
                    ReplaceHostByLocalhost(Side);
                    SourceUsesOwnServer = SourceUsesOwnServer || Side == 1;
                }
            }
        } else {
            // Among several servers no question is asked, and just the loopback address is
            // converted. One call rewrites the whole file, hence the break. SourceUsesOwnServer
            // stays unset, so a source with several servers goes on to the merge.
            for (int i = 0; i < count; ++i) {
                AnalysedHost = servers.server(i).host();
                if (AnalysedHost == kLoopback) {
                    ReplaceHostByLocalhost(Side);
                    break;
                }
            }
        }
        Log(QStringLiteral("Ok"));
    }
};

}  // namespace

// For callers that need no partial findings: if the scan throws, they are lost with the local
// object.
TScadaScan ScanScadaSettings(const QString& FolderName, bool chkEmptyLocal, IRunUi& Ui) {
    TScadaScan found;
    ScanScadaSettings(FolderName, chkEmptyLocal, Ui, found);
    return found;
}

void ScanScadaSettings(const QString& FolderName, bool chkEmptyLocal, IRunUi& Ui, TScadaScan& found) {
    TScadaAnalysis scan(Ui, FolderName, chkEmptyLocal);
    found = {};
    const auto Log = [&Ui](const QString& line) { Ui.Log(line); };
    // These references write straight into the caller's object, so what was found survives an
    // exception.
    bool& FRemoteUseLocalHost = found.FRemoteUseLocalHost;
    bool& FValidateRemoteTags = found.Tags.FValidateRemoteTags;
    QStringList& ValidTags = found.Tags.ValidTags;
    const QString sourceList = scan.SourceScada() + QStringLiteral("opcclient.conf");
    const QString sourceMap = scan.SourceScada() + QStringLiteral("map.conf");
    const QString listCopy = TempFileName(sourceList);
    const QString mapCopy = TempFileName(sourceMap);
    // The copies must exist before the source is analysed, which reads the list copy and may
    // rewrite both.
    CopyFileReplacing(sourceList, listCopy);
    CopyFileReplacing(sourceMap, mapCopy);

    scan.SourceUsesOwnServer = false;
    scan.AnalyzeScadaConfig(0);
    scan.AnalyzeScadaConfig(1);
    found.Written = scan.Written;
    // The result's list gets no servers from the source in this case. The map copy stays on disk,
    // with any rewritten tags.
    if (scan.SourceUsesOwnServer) {
        FRemoteUseLocalHost = true;
        DeleteFileIfExists(listCopy);
        return;
    }

    Log(QStringLiteral("В SCADA %1 зарегистрировано несколько ОРС-серверов или один удаленный OPC-сервер")
            .arg(QStringLiteral("[ОТКУДА]")));
    Log(QStringLiteral("Проверка конфигурации..."));
    // The map as its lines joined would give it, searched in place when its breaks are CR LF already.
    TFileText mapFile = TFileText::Read(mapCopy);
    QString normalized;
    const QStringView mapText = NormalText(mapFile.Text(), normalized);
    const QString resultList = scan.ResultScada() + QStringLiteral("opcclient.conf");
    const opcclient::IXMLOpcclientType dest = LoadOpcClientDocument(resultList);
    const opcclient::IXMLOpcclientType source = LoadOpcClientDocument(listCopy);

    QList<TOpcServerRow> rows;
    // Runs parallel to rows: an entry added to or removed from one must be added to or removed
    // from the other.
    QList<int> rowServers;  // the source server of each row
    auto sourceServers = source.opc_da_server_list();
    const int sourceCount = sourceServers.Count();
    for (int i = 0; i < sourceCount; ++i) {
        const QString host = sourceServers.server(i).host();
        const QString clsid = sourceServers.server(i).clsid();
        Log(QString::number(i + 1) + QStringLiteral(". ОРC-Сервер IP: ") + host);
        Log(QStringLiteral("Поиск тегов на  карте ..."));
        if (host == kLocalhost)
            FRemoteUseLocalHost = true;
        TOpcServerOutcome outcome;
        outcome.Host = host;
        outcome.Clsid = clsid;
        outcome.TagsOnMap = XmlContains(mapText, ServerTagPrefix(host, clsid));
        // Ignored servers are recorded too, so an index in found.Servers equals the index in the
        // source's list; the steps below rely on it.
        found.Servers.append(outcome);
        if (outcome.TagsOnMap) {
            Log(QStringLiteral("Ok"));
            rows.append({host, true});
            rowServers.append(i);
        } else {
            Log(QStringLiteral("Теги не найдены, игнорируем данный ОРС-сервер"));
        }
    }
    // mapText may view this file, so it is released after the last search.
    mapFile.Release();
    Log(QStringLiteral("Ok"));

    // A single server with tags is carried over without asking, as its row starts ticked.
    if (rows.size() >= 2) {
        Log(QStringLiteral("Следует выбрать ОРС-сервера, которые будут перенесены"));
        if (!Ui.SelectOpcServers(rows))
            throw EMergeError(QStringLiteral("Прервано пользователем"));
        // Removal moves the next row to the same index, so r advances past kept rows only. With A,
        // B, C and B unticked, B goes at r = 1 and C is looked at there next.
        for (qsizetype r = 0; r < rows.size();) {
            if (rows[r].Transfer) {
                ++r;
                continue;
            }
            FValidateRemoteTags = true;
            Log(QStringLiteral("%1 - не выбран").arg(rows[r].Host));
            // Takes back the flag raised in the pass over the list, as the own server is left out.
            if (rows[r].Host == kLocalhost)
                FRemoteUseLocalHost = false;
            rows.removeAt(r);
            rowServers.removeAt(r);
        }
        Log(QStringLiteral("Ok"));
    }
    // The servers that stay, also when none was left out: when the server side narrows the own
    // server to its carried devices, the views of every other server that stays keep their place.
    for (const int i : std::as_const(rowServers))
        ValidTags.append(ServerTagPrefix(found.Servers[i].Host, found.Servers[i].Clsid));

    Log(QStringLiteral("Склеиваем файлы: opcclient.conf"));
    TTextFile merged = TTextFile::Load(resultList);
    // New servers go in front of the line that closes the server list.
    qsizetype insertAt = -1;
    // Searched from the end, so the last line with the closing tag is taken; -1 means there is
    // none.
    for (qsizetype i = merged.Lines.size() - 1; i >= 0 && insertAt < 0; --i)
        if (merged.Lines[i].contains(QStringLiteral("</opc_da_server_list>")))
            insertAt = i;
    // Keyed by host and class together: a known host with another class counts as a new server.
    QSet<QString> destServerTags;
    auto destServers = dest.opc_da_server_list();
    for (int i = 0, n = destServers.Count(); i < n; ++i)
        destServerTags.insert(ServerTagPrefix(destServers.server(i).host(), destServers.server(i).clsid()));
    const QSet<int> selected(rowServers.cbegin(), rowServers.cend());
    QStringList added;
    // Goes over the ignored and unticked servers as well, so that each outcome is marked as
    // decided.
    for (int i = 0; i < sourceCount; ++i) {
        const auto server = sourceServers.server(i);
        TOpcServerOutcome& outcome = found.Servers[i];
        outcome.Ticked = selected.contains(i);
        outcome.Present = destServerTags.contains(ServerTagPrefix(outcome.Host, outcome.Clsid));
        outcome.Added = outcome.Ticked && !outcome.Present;
        outcome.Decided = true;
        if (outcome.Added)
            added.append(server.XML());
    }
    // A missing closing line matters just when there is something to insert.
    if (!added.isEmpty()) {
        if (insertAt < 0)
            throw EMergeError(QStringLiteral("В файле %1 нет строки со списком ОРС-серверов (</opc_da_server_list>); "
                                             "файл не изменён").arg(ShownPath(resultList)));
        for (qsizetype k = 0; k < added.size(); ++k)
            merged.Lines.insert(insertAt + k, added[k]);
        CheckMergedList(JoinLines(merged.Lines), merged.Format, resultList, destServers.Count() + int(added.size()));
    }
    // Saved and recorded as written even when no server was added.
    merged.Save(resultList);
    found.Written.append({resultList});

    DeleteFileIfExists(listCopy);
    Log(QStringLiteral("Ok"));
}

#include "common/settings_root.h"

#include "common/file_ops.h"
#include "documents/text_file.h"

#include <QDir>

namespace paths {
namespace {
QString Join(std::initializer_list<const char16_t*> parts) {
    QString path;
    for (const char16_t* part : parts)
        path += QString::fromUtf16(part) + u'/';
    return path;
}
}  // namespace
QString DestScada() { return Join({u"Куда", u"Scada", u"Settings"}); }
QString DestServer() { return Join({u"Куда", u"Server", u"Settings"}); }
QString SourceScada() { return Join({u"Откуда", u"Scada", u"Settings"}); }
QString SourceServer() { return Join({u"Откуда", u"Server", u"Settings"}); }
QString Dest() { return Join({u"Куда"}); }
QString Result() { return Join({u"КудаНовые"}); }
QString ResultScada() { return Join({u"КудаНовые", u"Scada", u"Settings"}); }
QString ResultServer() { return Join({u"КудаНовые", u"Server", u"Settings"}); }
QStringList InputFolders() { return {DestScada(), DestServer(), SourceScada(), SourceServer()}; }
}  // namespace paths

QString FixRoot(const QString& root) {
    const QString fixed = QDir::fromNativeSeparators(root);
    if (fixed.isEmpty() || fixed.endsWith(u'/'))
        return fixed;
    return fixed + u'/';
}

void CreateFolderSkeleton(const QString& root, const TLogProc& Log) {
    Log(QString());
    Log(QStringLiteral("В каталоге создана структура папок настроек: ") + ShownPath(QStringLiteral("Настройки/")));
    for (const QString& folder : paths::InputFolders())
        ForceFolder(root + folder);
}

#include "gui/app_icon.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

#ifdef LUVERT_ICON_FROM_SVG
#include <QSvgRenderer>
#endif

namespace {
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
}

QString ApplicationIconResource() {
    return QStringLiteral(":/icons/luvert-merge.svg");
}

QIcon ApplicationIcon() {
    QIcon icon;
#ifdef LUVERT_ICON_FROM_SVG
    // Drawn here rather than through Qt's SVG icon plugin, which a deployment may lack.
    QSvgRenderer renderer(ApplicationIconResource());
    if (!renderer.isValid())
        return icon;
    for (const int size : kSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
#else
    // The sizes the build drew from the same file; QIcon scales the nearest one for the others.
    for (const int size : kSizes) {
        const QString file = QStringLiteral(":/icons/luvert-merge-%1.png").arg(size);
        if (QFileInfo::exists(file))
            icon.addFile(file, QSize(size, size));
    }
#endif
    return icon;
}

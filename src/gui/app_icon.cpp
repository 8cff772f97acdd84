#include "gui/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QString ApplicationIconResource() {
    return QStringLiteral(":/icons/luvert-merge.svg");
}

QIcon ApplicationIcon() {
    // Drawn here rather than through Qt's SVG icon plugin, which a deployment may lack.
    QSvgRenderer renderer(ApplicationIconResource());
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

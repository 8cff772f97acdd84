// The desktop program: the main window and its three dialogs.

#include "common/allocator.h"
#include "gui/app_icon.h"
#include "gui/controller_dialog.h"
#include "gui/iceberg_style.h"
#include "gui/main_window.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    KeepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("luvert-merge"));
    QApplication::setApplicationVersion(QStringLiteral(LUVERT_VERSION));

    // The standard buttons and the folder dialog speak Russian where Qt's translations are installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    ApplyIcebergClassico(app);
    QApplication::setWindowIcon(ApplicationIcon());
    // Wayland and the desktop's task bar find the menu entry, and so its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("luvert-merge"));

    TMainWindow window;
    auto* controllerDialog = new TControllerDialog(&window);
    auto* serverDialog = new TServerDialog(&window);
    auto* mapDialog = new TMapDialog(&window);
    window.SetDialogs(controllerDialog, serverDialog, mapDialog);
    window.show();
    return app.exec();
}

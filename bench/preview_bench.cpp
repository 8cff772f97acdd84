// The map dialog on a large map, for bench/run:
//   luvert-preview-bench MAP [CHANGES]
// lists the map's views as a run does (TViewList::Load), shows the dialog with the drawing of the selected
// view, and then changes the selection CHANGES times (default: once to every view, in a shuffled
// order), each time until the dialog is painted again: the drawing read from the map, the overlap
// line and the painting. Prints the time of the listing, of the dialog's first showing and the
// median, 95th percentile and largest time of a change, in milliseconds. Run it with
// QT_QPA_PLATFORM=offscreen where there is no display.

#include "documents/merge_error.h"
#include "documents/settings_files.h"
#include "gui/map_dialog.h"
#include "map_merge/view_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Counts the drawing's paintings, so that a change that painted nothing is not timed as one.
class TPaintCount : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

double Ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    return values[at];
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2) {
        std::fputs("usage: luvert-preview-bench MAP [CHANGES]\n", stderr);
        return 2;
    }
    TViewList views;
    QList<TMapViewEntry> entries;
    QElapsedTimer timer;
    timer.start();
    try {
        entries = views.Load(ReadCheckedSettingsText(args[0], TSettingsKind::Map), args[0]);
    } catch (const EMergeError& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
    const double listing = Ms(timer);
    const int changes = args.size() == 2 ? args[1].toInt() : int(entries.size());

    std::vector<int> rows(size_t(entries.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    std::shuffle(rows.begin(), rows.end(), std::mt19937(20240601));

    TMapDialog dialog;
    TPaintCount paints;
    std::vector<double> times;
    double firstShowing = 0;
    int slowest = -1;
    timer.restart();
    QTimer::singleShot(0, &dialog, [&] {
        // Painting waits until the window is on the screen.
        while (!dialog.windowHandle() || !dialog.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        firstShowing = Ms(timer);
        // The views stand in the tree in the list's order, depth first.
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("viewList"));
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(tree); tree && *it; ++it)
            items.push_back(*it);
        if (items.size() != size_t(entries.size())) {
            std::fprintf(stderr, "the dialog lists %zu views of %lld\n", items.size(),
                         static_cast<long long>(entries.size()));
            dialog.QDialog::reject();  // the dialog's own reject asks whether to end the run
            return;
        }
        dialog.findChild<QWidget*>(QStringLiteral("previewArea"))->installEventFilter(&paints);

        for (int k = 0; k < changes && !rows.empty(); ++k) {
            const int row = rows[size_t(k) % rows.size()];
            QElapsedTimer change;
            change.start();
            tree->setCurrentItem(items[size_t(row)]);
            dialog.repaint();
            times.push_back(Ms(change));
            if (times.back() >= *std::max_element(times.begin(), times.end()))
                slowest = row;
        }
        dialog.QDialog::reject();  // the dialog's own reject asks whether to end the run
    });
    TMapViewChoice choice;
    dialog.Execute(entries, choice, [](const TMapViewChoice&) { return QString(); },
                   [&views](int index) { return views.Drawing(index); });
    if (times.empty() || paints.Count < int(times.size())) {
        std::fprintf(stderr, "the drawing was painted %d times for %zu changes\n", paints.Count, times.size());
        return 1;
    }
    const TViewDrawing heaviest = views.Drawing(slowest);
    std::printf("views: %lld, listing: %.0f ms, first showing: %.0f ms\n",
                static_cast<long long>(entries.size()), listing, firstShowing);
    std::printf("selection changes: %zu, median %.1f ms, 95th percentile %.1f ms, largest %.1f ms "
                "(view %d, %lld objects)\n",
                times.size(), Percentile(times, 0.5), Percentile(times, 0.95), Percentile(times, 1.0), slowest,
                static_cast<long long>(heaviest.Objects.size()));
    return 0;
}

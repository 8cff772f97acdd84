#pragma once

#include "gui/controller_dialog.h"
#include "gui/map_dialog.h"
#include "gui/server_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace gui_testing {

// The window tests keep what the program stores in Qt's test folders, which pass XDG_DATA_HOME and
// XDG_CONFIG_HOME by. A test that sets those for what only the free desktops look up there (the
// trash, the documents folder) has the ordinary lookups for as long as this lives; Windows looks
// neither up there and keeps the test folders.
class TFreeDesktopLookups {
public:
    TFreeDesktopLookups() {
#ifndef Q_OS_WIN
        QStandardPaths::setTestModeEnabled(false);
#endif
    }
    ~TFreeDesktopLookups() { QStandardPaths::setTestModeEnabled(true); }
    TFreeDesktopLookups(const TFreeDesktopLookups&) = delete;
    TFreeDesktopLookups& operator=(const TFreeDesktopLookups&) = delete;
};

// Answers the next modal window of type T from a timer, once it is up: the action runs inside
// the window's own event loop. Gives up after a few seconds, rejecting whatever is modal,
// so that a wrong expectation fails the test instead of hanging it.
template <class T>
void OnModal(std::function<void(T*)> action) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (T* window = qobject_cast<T*>(modal); window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(window);
            return;
        }
        if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected modal window did not appear; modal now: "
                          << (modal ? modal->metaObject()->className() : "none");
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    timer->start(10);
}

// The text and caption of the next message box, closed with the given button
// (QMessageBox::NoButton: closed by its close box).
struct TBoxSeen {
    bool Shown = false;
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString DefaultButton;  // the text of the button Enter presses
};
inline std::shared_ptr<TBoxSeen> AnswerMessageBox(QMessageBox::StandardButton answer = QMessageBox::Ok) {
    auto seen = std::make_shared<TBoxSeen>();
    OnModal<QMessageBox>([seen, answer](QMessageBox* box) {
        seen->Shown = true;
        seen->Caption = box->windowTitle();
        seen->Text = box->text();
        seen->Icon = box->icon();
        seen->DefaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (answer == QMessageBox::NoButton)
            box->close();
        else if (QAbstractButton* button = box->button(answer))
            button->click();
        else
            box->close();
    });
    return seen;
}

template <class T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// A real mouse click on the tick box of a grid cell.
inline void ClickCheckBox(QTableWidget* grid, int row, int col) {
    QTableWidgetItem* item = grid->item(row, col);
    ASSERT_NE(item, nullptr);
    grid->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    option.rect = grid->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = item->checkState();
    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
}

// A real mouse click on a column header.
inline void ClickHeader(QTableWidget* grid, int col) {
    QHeaderView* header = grid->horizontalHeader();
    grid->scrollTo(grid->model()->index(0, col));
    const int x = header->sectionViewportPosition(col) + header->sectionSize(col) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

inline QStringList ColumnTexts(QTableWidget* grid, int col) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts << (grid->item(row, col) ? grid->item(row, col)->text() : QString());
    return texts;
}

// Types text key by key; a letter beyond ASCII comes as the text of an unnamed key, the way a
// Russian keyboard layout delivers it.
inline void TypeInto(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The map dialog's views, depth first as the tree shows them, each indented by four blanks per
// level below the root: "Главный", "    Насосная", "        Щит".
inline QStringList TreeTexts(QTreeWidget* tree, bool shownOnly = false) {
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (shownOnly && (*it)->isHidden())
            continue;
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        texts << QString(4 * depth, u' ') + (*it)->text(0);
    }
    return texts;
}

// The index of the run's entry that the tree has selected; -1 for none.
inline int SelectedEntry(QTreeWidget* tree) {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt();
}

// Selects the run's entry of the given index, as a click on it would.
inline void SelectEntry(QTreeWidget* tree, int index) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == index) {
            tree->setCurrentItem(*it);
            return;
        }
    ADD_FAILURE() << "no entry " << index;
}

// How a person leaves a dialog without "Ok".
enum class TWayOut { AbortButton, CloseBox, EscapeKey };
inline const char* WayOutName(TWayOut way) {
    switch (way) {
    case TWayOut::AbortButton: return "Прервать";
    case TWayOut::CloseBox: return "close box";
    case TWayOut::EscapeKey: return "Escape";
    }
    return "";
}
// Leaves a run dialog the given way and answers its question "Прервать объединение?" with
// answer; what the question said comes back.
inline std::shared_ptr<TBoxSeen> LeaveWithout(QDialog* dialog, TWayOut way,
                                              QMessageBox::StandardButton answer = QMessageBox::Yes) {
    auto question = AnswerMessageBox(answer);
    switch (way) {
    case TWayOut::AbortButton:
        Child<QAbstractButton>(dialog, "abortButton")->click();
        break;
    case TWayOut::CloseBox:
        dialog->close();
        break;
    case TWayOut::EscapeKey:
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        break;
    }
    return question;
}

// After the current event: the key or click that leaves a dialog runs from the event loop, so that
// a window it opens (an error box) is answered by the next tick instead of blocking this one.
inline void Later(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

// A person at the desk: answers each modal window of a run with the handler for its kind and
// records which windows came up. A window without a handler, or one still up after a few seconds,
// fails the test and is closed, so that nothing hangs.
class TPerson {
public:
    std::function<void(TServerDialog*)> OnOpcServers;
    std::function<void(TControllerDialog*)> OnControllers;
    std::function<void(QInputDialog*)> OnInput;
    std::function<void(TMapDialog*)> OnMap;
    std::function<void(QMessageBox*)> OnBox;
    QStringList Seen;

    TPerson() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(20);
    }

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            FCurrent = nullptr;
            return;
        }
        if (modal == FCurrent) {
            if (FShownFor.elapsed() > 5000) {
                ADD_FAILURE() << modal->metaObject()->className() << " was not answered";
                modal->close();
            }
            return;
        }
        FCurrent = modal;
        FShownFor.start();
        Seen << QString::fromLatin1(modal->metaObject()->className());
        // The question before a dialog ends the run is answered by whoever left the dialog.
        if (modal->objectName() == u"abortQuestion")
            return;
        if (auto* servers = qobject_cast<TServerDialog*>(modal); servers && OnOpcServers)
            OnOpcServers(servers);
        else if (auto* controllers = qobject_cast<TControllerDialog*>(modal); controllers && OnControllers)
            OnControllers(controllers);
        else if (auto* input = qobject_cast<QInputDialog*>(modal); input && OnInput)
            OnInput(input);
        else if (auto* map = qobject_cast<TMapDialog*>(modal); map && OnMap)
            OnMap(map);
        else if (auto* box = qobject_cast<QMessageBox*>(modal); box && OnBox)
            OnBox(box);
        else {
            const auto* unexpectedBox = qobject_cast<QMessageBox*>(modal);
            ADD_FAILURE() << "unexpected window " << modal->metaObject()->className() << ": "
                          << (unexpectedBox ? unexpectedBox->text().toStdString() : std::string());
            modal->close();
        }
    }

    QTimer FTimer;
    QPointer<QWidget> FCurrent;
    QElapsedTimer FShownFor;
};

}  // namespace gui_testing

#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace gui_testing {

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
};
inline std::shared_ptr<TBoxSeen> AnswerMessageBox(QMessageBox::StandardButton answer = QMessageBox::Ok) {
    auto seen = std::make_shared<TBoxSeen>();
    OnModal<QMessageBox>([seen, answer](QMessageBox* box) {
        seen->Shown = true;
        seen->Caption = box->windowTitle();
        seen->Text = box->text();
        seen->Icon = box->icon();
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

// How a person leaves a dialog without "Ok".
enum class TWayOut { StopButton, CloseBox, EscapeKey };
inline const char* WayOutName(TWayOut way) {
    switch (way) {
    case TWayOut::StopButton: return "Прервать";
    case TWayOut::CloseBox: return "close box";
    case TWayOut::EscapeKey: return "Escape";
    }
    return "";
}
inline void LeaveWithout(QDialog* dialog, TWayOut way) {
    switch (way) {
    case TWayOut::StopButton:
        Child<QAbstractButton>(dialog, "btnStop")->click();
        break;
    case TWayOut::CloseBox:
        dialog->close();
        break;
    case TWayOut::EscapeKey:
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        break;
    }
}

}  // namespace gui_testing

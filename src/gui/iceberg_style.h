#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>

class QApplication;
class QLabel;
class QWidget;

// The look of the desktop program ("Iceberg Classico": light, calm, classic) and the few
// things every window shares: the application's title, the form font, the grid colours and
// the message boxes.

// The application's title: caption of the main window and of every message box.
QString ApplicationTitle();

// Fusion with cool light greys and ice blues, dark text; the form font for the whole program.
void ApplyIcebergClassico(QApplication& app);

// Tahoma as the forms were designed, with fallbacks that carry Cyrillic where Tahoma is missing.
QFont FormFont(int pointSize = 8);
// Gives a window the form font; children that set only a size (the 10 pt labels) keep it.
void UseFormFont(QWidget* window);

// Cell colours of the selection grids, in the style's palette.
QColor InactiveCaptionColor();
QColor ActiveCaptionColor();
// The frame that shows which control has the keyboard focus.
QColor FocusColor();

// Message boxes with the application's title as caption. CR LF in a text is a line break.
void ShowErrorBox(QWidget* parent, const QString& text);
QString MessageBoxText(const QString& text);

// Widens a message box so that its caption shows whole in the title bar.
void FitTitle(QMessageBox& box);

// Asked before a run dialog ends the run: "Прервать объединение?", "Нет" by default.
bool ConfirmAbortRun(QWidget* parent);
// A yes/no question whose default, and Escape, is "Нет"; true for "Да". The box is named objectName.
bool AskNoByDefault(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& objectName);

// The text a filter compares: any case, "ё" as "е".
QString FilterKey(const QString& text);

// A line along a dialog's edge for a note about its rows (hidden while empty).
QLabel* AddNoteLine(QWidget* dialog);

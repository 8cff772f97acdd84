#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// Whether every line break is already CR LF and the text ends with one (or is empty): then
// NormalizeLineBreaks would return the text unchanged.
bool HasNormalLineBreaks(QStringView text);
bool HasNormalLineBreaks(QByteArrayView utf8);

// The text with every line break CR LF: the text itself when it already is (a large file is then
// never copied), else a normalised copy held in Storage, which must outlive the view. The same
// for a text given as UTF-8.
QStringView NormalText(QStringView Text, QString& Storage);
QByteArrayView NormalText(QByteArrayView Utf8, QByteArray& Storage);

// Lines are split at CR LF, CR or LF; a final line break does not make an empty last line.
QStringList SplitLines(QStringView text);
// Every line followed by CR LF, the last one too.
QString JoinLines(const QStringList& lines);
// Turns every line break (CR LF, CR, LF) into CR LF and ends the text with one.
QString NormalizeLineBreaks(QStringView text);

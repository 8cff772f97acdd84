#pragma once

#include <QString>
#include <stdexcept>

// The one error type of a merge run: a step that cannot go on throws it with the text the
// protocol shows. The run driver (TMergeRun::Run) turns it, as any other exception, into the
// protocol's error lines. Elsewhere it is caught only to be shown otherwise: the map dialog shows
// the gluing's error and stays open, the folder button shows a box, the batch program refuses a
// plan file, and a few checks catch it to answer "no".
class EMergeError : public std::runtime_error {
public:
    explicit EMergeError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

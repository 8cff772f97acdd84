#pragma once

#include <QString>
#include <stdexcept>

// The one error type of a merge run: a step that cannot go on throws it with the
// text the protocol shows; only the run driver catches it.
class EMergeError : public std::runtime_error {
public:
    explicit EMergeError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

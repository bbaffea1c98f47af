#pragma once

#include <QString>
#include <stdexcept>

// An error that ends a command; its text is shown to the user as it stands.
class CommandError : public std::runtime_error
{
public:
    explicit CommandError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

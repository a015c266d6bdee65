#pragma once
// The one exception base of the program; every named error derives from it.
#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Declares a named error class deriving from Exception (or another base).
#define OSTREL_DECLARE_ERROR(Name, Base)                                      \
    class Name : public Base {                                                \
    public:                                                                   \
        explicit Name(const QString& message) : Base(message) {}              \
    };

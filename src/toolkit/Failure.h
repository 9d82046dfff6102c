#pragma once
#include <QString>
#include <exception>
#include <string>

namespace toolkit {

// The one kind of failure a handler may let escape; the handler guard reports it.
class Failure : public std::exception {
public:
    explicit Failure(QString text) : m_text(std::move(text)), m_utf8(m_text.toStdString()) {}
    const QString& text() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};

} // namespace toolkit

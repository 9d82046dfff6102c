#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <toolkit/MessageBox.h>

namespace testing_support {

// Records every message box instead of showing it; each closes at once.
class MessageBoxes {
public:
    MessageBoxes();
    ~MessageBoxes();
    const QVector<toolkit::MessageBoxRecord>& shown() const { return m_shown; }
    QStringList prompts() const;
    void clear() { m_shown.clear(); }
    // Runs while a box is "open", before it closes.
    void onShow(std::function<void(const toolkit::MessageBoxRecord&)> f) { m_onShow = std::move(f); }

private:
    QVector<toolkit::MessageBoxRecord> m_shown;
    std::function<void(const toolkit::MessageBoxRecord&)> m_onShow;
};

// Records that the program was ended instead of ending it.
class EndProgram {
public:
    EndProgram();
    ~EndProgram();
    int count() const { return m_count; }

private:
    int m_count = 0;
    std::function<void()> m_previous;
};

// The window's control of that name; fails the test when there is none.
template <class T = QWidget>
T* control(const QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Clicks the window's button of that name with the mouse.
void click(const QWidget* window, const char* name);

// Types into a box key by key; a character beyond ASCII comes as an input method hands it over.
void typeKeys(QWidget* box, const QString& text);

// Runs one query on a database file with plain SQLite; each row joined with '|', NULL as "NULL".
QStringList sql(const QString& databasePath, const QString& query);
// Runs statements that change a database file; fails the test on an error.
void exec(const QString& databasePath, const QString& statements);

} // namespace testing_support

/*
 * Implements the recording hooks and the input and database helpers declared in Harness.h.
 * MessageBoxes and EndProgram install toolkit hooks in their constructors and undo them in their
 * destructors, so each object's lifetime bounds its recording. typeKeys sends ASCII as key presses
 * and any other character as key text. sql and exec each open the database file afresh on every
 * call, so they see whatever the program under test has already written.
 */
#include "Harness.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <toolkit/Windows.h>

namespace testing_support {

MessageBoxes::MessageBoxes()
{
    toolkit::setMessageBoxHook([this](const toolkit::MessageBoxRecord& r) {
        // The record is stored before the onShow callback runs, so the callback already finds it
        // in shown().
        m_shown.push_back(r);
        if (m_onShow)
            m_onShow(r);
    });
}

MessageBoxes::~MessageBoxes() { toolkit::setMessageBoxHook(nullptr); }

QStringList MessageBoxes::prompts() const
{
    QStringList out;
    for (const auto& r : m_shown)
        out << r.prompt;
    return out;
}

EndProgram::EndProgram()
    : m_previous(toolkit::setEndProgramHook([this] { ++m_count; }))
{
}

// Restoring the hook that was replaced, rather than clearing it, puts main's failing hook back
// once the test ends.
EndProgram::~EndProgram() { toolkit::setEndProgramHook(std::move(m_previous)); }

void click(const QWidget* window, const char* name) { QTest::mouseClick(control(window, name), Qt::LeftButton); }

void typeKeys(QWidget* box, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(box, c.toLatin1());
            continue;
        }
        // A character beyond the basic plane comes whole, as one key's text.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, pair ? 2 : 1), Qt::NoModifier);
        // Skips the low half that was just sent.
        if (pair)
            ++i;
    }
}

QStringList sql(const QString& databasePath, const QString& query)
{
    QStringList rows;
    sqlite3* db = nullptr;
    // Opened read-only, so a query cannot change the file under test.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << databasePath.toStdString();
        // Even a failed open can hand back a handle, and closing it releases it.
        sqlite3_close(db);
        return rows;
    }
    // Waits up to five seconds for a lock held by the program before a statement gives up.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    // Any result other than a row ends the loop, including an error, and no failure is reported
    // for it.
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_NULL)
                cols << QStringLiteral("NULL");
            else
                cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        }
        // For example, a row of 1001, NULL and 90 becomes "1001|NULL|90".
        rows << cols.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

void exec(const QString& databasePath, const QString& statements)
{
    sqlite3* db = nullptr;
    sqlite3_open(databasePath.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    char* msg = nullptr;
    // Runs semicolon-separated statements in order and stops at the first one that fails.
    if (sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        ADD_FAILURE() << (msg ? msg : "error");
        sqlite3_free(msg);
    }
    sqlite3_close(db);
}

} // namespace testing_support

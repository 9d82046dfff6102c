#pragma once
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace testing_support {

// A temporary data folder holding a test2.mdb made by data::Database::create, with the
// rows that the given SQL statements insert.
class DataFolder {
public:
    explicit DataFolder(const QString& rowsSql = QString());
    QString path() const { return m_dir.path(); }
    QString database() const; // <folder>/test2.mdb

private:
    QTemporaryDir m_dir;
};

// A small school: three students (one without marks), two courses (one without marks) and
// four marks, one of them naming a student that does not exist and one a missing course.
// The joined grade view shows two rows: 1001/C1 and 1002/C1.
QString sampleRowsSql();

// The joined grade view's statement, as the console opens it.
QString gradeViewSql();

// Runs a call as a window's handler would: the number of the DataError it fails with, 0 when it succeeds.
int dataErrorOf(const std::function<void()>& call);

} // namespace testing_support

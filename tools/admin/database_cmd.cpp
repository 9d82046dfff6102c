/*
 * Carries out the admin tool's database create command. It makes the data folder and an empty
 * database at app::databasePath, and with --demo fills three tables through addRows. It refuses an
 * existing database, or returns quietly with --if-missing, and removes a partly made file when the
 * data layer throws. The exit status is 0 on success, 1 on failure or on an existing database
 * without --if-missing, and 2 for a wrong command line.
 */
#include "commands.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <app/Paths.h>
#include <data/Database.h>
#include <data/Recordset.h>

namespace admin {

namespace {

// A handful of students, courses and marks. 2023006 has no marks and 体育 no students;
// two marks name a student or a course that does not exist, so they show in no joined row.
const char* const kStudents[][4] = {
    {"2023001", "张伟", "男", "19"}, {"2023002", "王芳", "女", "18"}, {"2023003", "李娜", "女", "20"},
    {"2023004", "刘洋", "男", "19"}, {"2023005", "陈静", "女", "18"}, {"2023006", "赵磊", "男", "21"},
};
// Each row has three columns, which addRows writes to columns 0 to 2 in this order.
const char* const kCourses[][3] = {
    {"C01", "高等数学", "4"}, {"C02", "大学英语", "3"}, {"C03", "C语言程序设计", "3.5"},
    {"C04", "大学物理", "4"}, {"C05", "体育", "1"},
};
const char* const kMarks[][3] = {
    {"2023001", "C01", "88"}, {"2023001", "C02", "92"}, {"2023002", "C01", "76.5"},
    {"2023002", "C03", "85"}, {"2023003", "C02", "90"}, {"2023003", "C04", "67"},
    {"2023004", "C01", "59"}, {"2023004", "C03", "81"}, {"2023005", "C02", "95"},
    {"2023009", "C01", "70"}, {"2023005", "C09", "80"},
};

// Each row goes in through the data layer's own write path, as a typed row would.
template <size_t N, size_t W>
void addRows(const std::shared_ptr<data::Database>& db, const char* table, const char* const (&rows)[N][W])
{
    // N and W are deduced from the array's size, N rows of W columns each, and column c of a row
    // goes to column index c.
    data::Recordset rs(db, QString::fromLatin1(table), false);
    for (const auto& row : rows) {
        // AddNew starts each row before writeRow fills it; the map's keys are column positions,
        // not names.
        rs.AddNew();
        QMap<int, QString> texts;
        for (size_t c = 0; c < W; ++c)
            texts.insert(int(c), QString::fromUtf8(row[c]));
        rs.writeRow(texts);
    }
}

} // namespace

int databaseCommand(const QStringList& args)
{
    QTextStream err(stderr), out(stdout);
    const bool demo = args.contains(QLatin1String("--demo"));
    const bool ifMissing = args.contains(QLatin1String("--if-missing"));
    QStringList rest = args;
    rest.removeAll(QLatin1String("--demo"));
    rest.removeAll(QLatin1String("--if-missing"));
    // The options may come in any position; once they are removed, what is left must be exactly
    // create.
    if (rest != QStringList{QStringLiteral("create")}) {
        err << "usage: quenlo-admin database create [--demo] [--if-missing]\n";
        return 2;
    }
    const QString path = app::databasePath();
    // An existing file is never opened or overwritten here.
    if (QFileInfo::exists(path)) {
        if (ifMissing)
            return 0;
        err << "the database exists already: " << path << "\n";
        return 1;
    }
    try {
        if (!app::makeDataFolder()) {
            err << "cannot make the data folder " << app::dataFolder() << "\n";
            return 1;
        }
        data::Database::create(path);
        if (demo) {
            auto db = data::Database::open(path);
            // The students and courses go in before the marks that name them.
            addRows(db, "Test1", kStudents);
            addRows(db, "Test3", kCourses);
            addRows(db, "Test2", kMarks);
        }
    } catch (const data::DataError& e) {
        // Removing the partly made file lets a later create start over instead of finding an
        // existing database.
        QFile::remove(path);
        err << e.number() << " " << e.description() << "\n";
        return 1;
    }
    out << "created " << path << (demo ? " with the demo data" : "") << "\n";
    return 0;
}

} // namespace admin

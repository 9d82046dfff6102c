// Fills a new test2.mdb with generated students, courses and marks.
#include "support/Generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <data/DataError.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Without a target path there is nothing to create: the program prints usage and exits with 2,
    // apart from the 1 used for a data error.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quenlo-generate <new file> [marks=1000000] [students=marks/10] [courses=1000]\n");
        return 2;
    }
    bench::Size size;
    size.marks = args.value(2, QStringLiteral("1000000")).toLongLong();
    // Students default to a tenth of the marks, at least one: 1000000 marks give 100000 students,
    // and 5 marks give 1.
    size.students = args.size() > 3 ? args.at(3).toInt() : int(std::max<qint64>(1, size.marks / 10));
    size.courses = args.value(4, QStringLiteral("1000")).toInt();
    QElapsedTimer timer;
    timer.start();
    try {
        // Failures inside generate, such as too many marks for the students and courses, arrive as
        // data::DataError; the program prints them and exits with 1.
        bench::generate(args.at(1), size);
    } catch (const data::DataError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("%s: %d courses, %d students, %lld marks in %.1f s\n", qPrintable(args.at(1)), size.courses,
                size.students, static_cast<long long>(size.marks), timer.elapsed() / 1000.0);
    return 0;
}

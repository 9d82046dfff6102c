#pragma once
#include <QString>
#include <cstdint>

namespace bench {

// How many rows each table gets. Every mark names an existing student and course, so the
// joined grade view has one row per mark.
struct Size {
    int courses = 1000;
    int students = 100000;
    std::int64_t marks = 1000000;
};

// Creates a test2.mdb at path with the program's schema and fills it in one transaction.
// Marks are spread so that each student has at most one mark per course; fails (throws
// data::DataError) when the path exists or the size cannot be met.
void generate(const QString& path, const Size& size);

// A generated database of the given size under folder, made on first use and kept for later
// runs (the file name carries the size).
QString cachedDatabase(const QString& folder, const Size& size);

// The folder for cached databases: $QUENLO_BENCH_DATA, else <temp>/quenlo-bench.
QString dataFolder();

} // namespace bench

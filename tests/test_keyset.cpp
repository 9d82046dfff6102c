// The keyset alone: every row read back as it was added, packed chunks and the last one alike.
#include <data/Keyset.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using data::Keyset;

namespace {

constexpr std::int64_t kChunk = Keyset::kChunkRows;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct Case {
    std::string name;
    std::int64_t stride;
    bool identities;
    std::int64_t rows;
    // Rowid of table t in row r.
    std::function<std::int64_t(std::int64_t r, std::int64_t t)> rowid;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

std::uint64_t noise(std::uint64_t x)
{
    x ^= x >> 31;
    x *= 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 29);
}

std::uint32_t identityOf(std::int64_t r) { return std::uint32_t(noise(std::uint64_t(r) + 17)); }

// The keyset and a plain copy of what went in.
struct Filled {
    Keyset keys;
    std::vector<std::int64_t> plain;
    std::vector<std::uint32_t> ids;
    std::int64_t stride;
    bool identities;

    explicit Filled(const Case& c) : stride(c.stride), identities(c.identities)
    {
        keys.setLayout(c.stride, c.identities);
        for (std::int64_t r = 0; r < c.rows; ++r)
            add(r, [&](std::int64_t t) { return c.rowid(r, t); });
    }
    void add(std::int64_t r, const std::function<std::int64_t(std::int64_t)>& rowid)
    {
        std::int64_t* row = keys.append(identityOf(r));
        for (std::int64_t t = 0; t < stride; ++t) {
            row[t] = rowid(t);
            plain.push_back(row[t]);
        }
        ids.push_back(identities ? identityOf(r) : 0);
    }
    // Every row, by row() and by key(), against the plain copy; the first difference only.
    void expectSame() const
    {
        ASSERT_EQ(keys.rows(), std::int64_t(ids.size()));
        auto& k = const_cast<Keyset&>(keys);
        for (std::int64_t r = 0; r < keys.rows(); ++r) {
            const std::int64_t* row = k.row(r);
            for (std::int64_t t = 0; t < stride; ++t) {
                const std::int64_t want = plain[size_t(r * stride + t)];
                ASSERT_EQ(row[t], want) << "row " << r << " table " << t;
                ASSERT_EQ(keys.key(r, t), want) << "row " << r << " table " << t;
            }
            ASSERT_EQ(keys.identity(r), ids[size_t(r)]) << "row " << r;
        }
    }
};

class KeysetCases : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(KeysetCases, EveryRowReadsBackAsAdded)
{
    Filled f(GetParam());
    f.expectSame();
}

// Rows added later (a new row of a table source) go after packed chunks and may fill and
// pack further ones.
TEST_P(KeysetCases, RowsAddedAfterPackingReadBack)
{
    const Case& c = GetParam();
    Filled f(c);
    std::mt19937_64 random(7);
    for (std::int64_t r = c.rows; r < c.rows + kChunk + 3; ++r)
        f.add(r, [&](std::int64_t t) { return r % 5 == 0 ? std::int64_t(random()) : c.rowid(r, t); });
    f.expectSame();
}

// A write gives its row a new identity, wherever the row lies.
TEST_P(KeysetCases, IdentitiesChangeOnAnyRow)
{
    const Case& c = GetParam();
    Filled f(c);
    for (std::int64_t r = 0; r < c.rows; r += 3) {
        const std::uint32_t id = std::uint32_t(noise(std::uint64_t(r) * 3 + 1));
        f.keys.setIdentity(r, id);
        if (c.identities)
            f.ids[size_t(r)] = id;
    }
    f.expectSame();
}

INSTANTIATE_TEST_SUITE_P(
    Keyset, KeysetCases,
    ::testing::Values(
        // The grade view as the engine walks it: marks by rowid, students and courses looked up.
        Case{"view_order", 3, true, 3 * kChunk + 100,
             [](std::int64_t r, std::int64_t t) { return t == 0 ? r + 1 : t == 1 ? r % 100000 + 1 : r * 7 % 1000 + 1; }},
        Case{"ascending_with_holes", 2, true, 2 * kChunk + 1,
             [](std::int64_t r, std::int64_t t) { return t == 0 ? r * 2 + r / 1000 : r / 3; }},
        Case{"random", 3, true, 3 * kChunk + 5,
             [](std::int64_t r, std::int64_t t) { return std::int64_t(noise(std::uint64_t(r * 3 + t))); }},
        Case{"large_gaps", 2, true, 2 * kChunk + 10,
             [](std::int64_t r, std::int64_t t) { return t == 0 ? r * 1000000007 : (r % 2) * (std::int64_t(1) << 40); }},
        Case{"negative", 2, true, 2 * kChunk + 10,
             [](std::int64_t r, std::int64_t t) { return t == 0 ? -r - 1 : (r % 3 - 1) * (r + 5); }},
        Case{"near_int64_limits", 3, true, 2 * kChunk + 10,
             [](std::int64_t r, std::int64_t t) {
                 return t == 0 ? kMin + r : t == 1 ? kMax - r : (r % 2 ? kMin + r % 7 : kMax - r % 5);
             }},
        Case{"rising_near_int64_min", 1, false, 2 * kChunk,
             [](std::int64_t r, std::int64_t) { return r < 10 ? kMin + 3 - r : kMin + r; }},
        Case{"rising_through_int64_max_to_min", 1, false, 2 * kChunk,
             [](std::int64_t r, std::int64_t) { return r < 10 ? kMax - 9 + r : kMin + r - 10; }},
        Case{"one_chunk_exactly_full", 3, true, kChunk,
             [](std::int64_t r, std::int64_t t) { return (r + 1) * (t + 1); }},
        Case{"one_row_past_a_chunk", 3, true, kChunk + 1,
             [](std::int64_t r, std::int64_t t) { return (r + 1) * (t + 1); }},
        Case{"all_equal", 2, true, 2 * kChunk + 1, [](std::int64_t, std::int64_t t) { return t + 42; }},
        Case{"table_without_identities", 1, false, 3 * kChunk + 2, [](std::int64_t r, std::int64_t) { return r * 3 + 1; }},
        Case{"empty", 2, true, 0, [](std::int64_t, std::int64_t) { return 0; }}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The view's rows as the engine lists them cost a few bytes each once their chunks are full.
TEST(Keyset, TheViewsRowsTakeAtMostTwelveBytesEach)
{
    Keyset keys;
    keys.setLayout(3, true);
    const std::int64_t rows = 1000000, students = 100000;
    for (std::int64_t r = 0; r < rows; ++r) {
        std::int64_t* row = keys.append(identityOf(r));
        row[0] = r + 1;
        row[1] = r % students + 1;
        row[2] = (r % students + r / students) % 1000 + 1;
    }
    EXPECT_LE(keys.bytes(), std::size_t(rows * 12));
}

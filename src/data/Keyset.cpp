#include "Keyset.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace data {

namespace {

std::uint64_t lowBits(unsigned width) { return width >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1; }

} // namespace

void Keyset::setLayout(std::int64_t stride, bool identities)
{
    m_stride = stride;
    m_identities = identities;
    m_decoded.assign(size_t(stride), 0);
}

void Keyset::startChunk()
{
    if (!m_chunks.empty())
        pack(m_chunks.back());
    else
        m_tail.reset(new std::int64_t[size_t(kChunkRows * m_stride)]);
    Chunk chunk;
    if (m_identities)
        chunk.identities.reset(new std::uint32_t[size_t(kChunkRows)]);
    m_chunks.push_back(std::move(chunk));
}

namespace {

// The least and greatest of one table's rowids in a chunk, and of rowid minus row where that
// can take fewer bits: only where the rowids span half a chunk or more, since rowid minus row
// spans at least a chunk less what the rowids span.
struct Range {
    std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
    std::int64_t riseLo = 0, riseHi = -1;
    bool rises() const { return riseHi >= riseLo; }
};

Range rangeOf(const std::int64_t* rowids, std::int64_t stride, std::int64_t rows)
{
    Range g;
    const std::int64_t* v = rowids;
    for (std::int64_t r = 0; r < rows; ++r, v += stride) {
        g.lo = std::min(g.lo, *v);
        g.hi = std::max(g.hi, *v);
    }
    if (std::uint64_t(g.hi) - std::uint64_t(g.lo) < std::uint64_t(rows / 2))
        return g;
    g.riseLo = std::numeric_limits<std::int64_t>::max();
    g.riseHi = std::numeric_limits<std::int64_t>::min();
    v = rowids;
    for (std::int64_t r = 0; r < rows; ++r, v += stride) {
        // May wrap: stored and read back modulo 2^64, it still gives the rowid.
        const auto rise = std::int64_t(std::uint64_t(*v) - std::uint64_t(r));
        g.riseLo = std::min(g.riseLo, rise);
        g.riseHi = std::max(g.riseHi, rise);
    }
    return g;
}

// Puts one table's fields into zeroed words, row r's at bit offset + r * rowBits.
void put(std::uint64_t* __restrict words, const std::int64_t* __restrict rowids, std::int64_t stride, std::int64_t rows,
         std::uint64_t base, std::uint64_t slope, unsigned width, unsigned offset, unsigned rowBits)
{
    std::uint64_t bit = offset;
    for (std::int64_t r = 0; r < rows; ++r, rowids += stride, bit += rowBits) {
        const std::uint64_t v = std::uint64_t(*rowids) - base - slope * std::uint64_t(r);
        const unsigned shift = unsigned(bit % 64);
        words[bit / 64] |= v << shift;
        if (shift + width > 64)
            words[bit / 64 + 1] |= v >> (64 - shift);
    }
}

} // namespace

// Each table's rowids are stored as their distance from the chunk's least, or, where they rise
// about one a row (a table walked by rowid), from the least of rowid minus row; whichever
// takes fewer bits.
void Keyset::pack(Chunk& chunk)
{
    chunk.fields.reset(new Field[size_t(m_stride)]);
    unsigned rowBits = 0;
    for (std::int64_t t = 0; t < m_stride; ++t) {
        const Range g = rangeOf(m_tail.get() + t, m_stride, kChunkRows);
        Field& f = chunk.fields[size_t(t)];
        f.base = std::uint64_t(g.lo);
        f.width = unsigned(std::bit_width(std::uint64_t(g.hi) - std::uint64_t(g.lo)));
        const unsigned riseWidth = unsigned(std::bit_width(std::uint64_t(g.riseHi) - std::uint64_t(g.riseLo)));
        if (g.rises() && riseWidth < f.width) {
            f.base = std::uint64_t(g.riseLo);
            f.slope = 1;
            f.width = riseWidth;
        }
        f.offset = rowBits;
        rowBits += f.width;
    }
    chunk.rowBits = rowBits;
    chunk.words = (size_t(kChunkRows) * rowBits + 63) / 64;
    chunk.bits.reset(chunk.words ? new std::uint64_t[chunk.words]() : nullptr);
    for (std::int64_t t = 0; t < m_stride; ++t) {
        const Field& f = chunk.fields[size_t(t)];
        if (f.width != 0)
            put(chunk.bits.get(), m_tail.get() + t, m_stride, kChunkRows, f.base, f.slope, f.width, f.offset, rowBits);
    }
    m_packedBytes += chunk.words * sizeof(std::uint64_t) + size_t(m_stride) * sizeof(Field);
}

std::int64_t Keyset::unpack(const Chunk& chunk, std::int64_t at, std::int64_t table) const
{
    const Field& f = chunk.fields[size_t(table)];
    std::uint64_t v = 0;
    if (f.width != 0) {
        const std::uint64_t bit = std::uint64_t(at) * chunk.rowBits + f.offset;
        const unsigned shift = unsigned(bit % 64);
        v = chunk.bits[bit / 64] >> shift;
        if (shift + f.width > 64)
            v |= chunk.bits[bit / 64 + 1] << (64 - shift);
        v &= lowBits(f.width);
    }
    return std::int64_t(f.base + f.slope * std::uint64_t(at) + v);
}

const std::int64_t* Keyset::row(std::int64_t row)
{
    const std::int64_t at = row % kChunkRows;
    if (isTail(row))
        return &m_tail[size_t(at * m_stride)];
    const Chunk& chunk = m_chunks[size_t(row / kChunkRows)];
    for (std::int64_t t = 0; t < m_stride; ++t)
        m_decoded[size_t(t)] = unpack(chunk, at, t);
    return m_decoded.data();
}

std::int64_t Keyset::key(std::int64_t row, std::int64_t table) const
{
    const std::int64_t at = row % kChunkRows;
    if (isTail(row))
        return m_tail[size_t(at * m_stride + table)];
    return unpack(m_chunks[size_t(row / kChunkRows)], at, table);
}

std::size_t Keyset::bytes() const
{
    const size_t perChunk = m_identities ? size_t(kChunkRows) * sizeof(std::uint32_t) : 0;
    return m_packedBytes + m_chunks.size() * perChunk + m_chunks.capacity() * sizeof(Chunk)
        + (m_tail ? size_t(kChunkRows * m_stride) * sizeof(std::int64_t) : 0) + m_decoded.capacity() * sizeof(std::int64_t);
}

} // namespace data

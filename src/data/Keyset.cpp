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

// Each table's rowids are stored as their distance from the chunk's least, or, where they rise
// about one a row (a table walked by rowid), from the least of rowid minus row; whichever
// takes fewer bits.
void Keyset::pack(Chunk& chunk)
{
    std::vector<std::int64_t> lo(size_t(m_stride), std::numeric_limits<std::int64_t>::max());
    std::vector<std::int64_t> hi(size_t(m_stride), std::numeric_limits<std::int64_t>::min());
    std::vector<std::int64_t> riseLo = lo, riseHi = hi;
    const std::int64_t* v = m_tail.get();
    for (std::int64_t r = 0; r < kChunkRows; ++r)
        for (size_t t = 0; t < size_t(m_stride); ++t, ++v) {
            lo[t] = std::min(lo[t], *v);
            hi[t] = std::max(hi[t], *v);
            // May wrap: stored and read back modulo 2^64, it still gives the rowid.
            const auto rise = std::int64_t(std::uint64_t(*v) - std::uint64_t(r));
            riseLo[t] = std::min(riseLo[t], rise);
            riseHi[t] = std::max(riseHi[t], rise);
        }
    chunk.fields.reset(new Field[size_t(m_stride)]);
    unsigned rowBits = 0;
    for (size_t t = 0; t < size_t(m_stride); ++t) {
        Field& f = chunk.fields[t];
        f.base = std::uint64_t(lo[t]);
        f.width = unsigned(std::bit_width(std::uint64_t(hi[t]) - std::uint64_t(lo[t])));
        const unsigned riseWidth = unsigned(std::bit_width(std::uint64_t(riseHi[t]) - std::uint64_t(riseLo[t])));
        if (riseWidth < f.width) {
            f.base = std::uint64_t(riseLo[t]);
            f.slope = 1;
            f.width = riseWidth;
        }
        f.offset = rowBits;
        rowBits += f.width;
    }
    chunk.rowBits = rowBits;
    chunk.words = (size_t(kChunkRows) * rowBits + 63) / 64;
    chunk.bits.reset(chunk.words ? new std::uint64_t[chunk.words] : nullptr);
    // The fields one after another, each row's in table order, as unpack finds them.
    std::uint64_t* out = chunk.bits.get();
    std::uint64_t word = 0;
    unsigned used = 0;
    v = m_tail.get();
    for (std::int64_t r = 0; r < kChunkRows; ++r)
        for (size_t t = 0; t < size_t(m_stride); ++t, ++v) {
            const Field& f = chunk.fields[t];
            if (f.width == 0)
                continue;
            const std::uint64_t bits = std::uint64_t(*v) - f.base - f.slope * std::uint64_t(r);
            word |= bits << used;
            used += f.width;
            if (used >= 64) {
                *out++ = word;
                used -= 64;
                word = used ? bits >> (f.width - used) : 0;
            }
        }
    if (used)
        *out = word;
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

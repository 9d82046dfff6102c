#include "Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>
#include <system_error>
#include <sys/mman.h>

// The resource lives in a static library: register it before the first read.
static void registerPictures()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

namespace assets {

namespace {

// Pixels of a decoded picture in memory of their own, taken in 2 MB pages where the system
// gives them on request: a picture of several megabytes then costs a few page faults instead
// of one for every 4 KB, which dominated the start-up on a virtual machine.
constexpr size_t kHugePage = size_t(2) << 20;
// Below this the pixels go on the ordinary heap (the icon, a small picture).
constexpr size_t kOwnPagesFrom = size_t(1) << 20;

struct Mapping {
    void* at;
    size_t size;
};

void unmap(void* info)
{
    auto* m = static_cast<Mapping*>(info);
    munmap(m->at, m->size);
    delete m;
}

// An image of that size and format over fresh pages; a null image when none can be mapped.
QImage imageOnHugePages(const QSize& size, QImage::Format format)
{
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    if (bytes < kOwnPagesFrom)
        return {};
    const size_t length = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    // Mapped one huge page larger, then trimmed to a huge page boundary at both ends.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return {};
    const auto start = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const size_t head = start - reinterpret_cast<uintptr_t>(raw);
    if (head > 0)
        munmap(raw, head);
    if (kHugePage - head > 0)
        munmap(reinterpret_cast<void*>(start + length), kHugePage - head);
    void* at = reinterpret_cast<void*>(start);
    madvise(at, length, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(at), size.width(), size.height(), bytesPerLine, format, unmap, new Mapping{at, length});
}

// Decodes the bytes with Qt's own readers, into pages of its own when the reader says ahead
// what it will make (the JPEG reader does: 32-bit pixels).
QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage::Format format = reader.imageFormat();
    QImage image;
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)
        image = imageOnHugePages(reader.size(), format);
    if (!reader.read(&image))
        return {};
    return image;
}

// One picture to decode ahead. Whoever takes it first decodes it: the thread ahead, or the GUI
// thread when it asks before the thread has begun it, so that it never waits for more than the
// one picture being decoded.
struct Ahead {
    explicit Ahead(const QString& n) : name(n), result(promise.get_future().share()) {}
    const QString name;
    std::atomic<bool> taken{false};
    std::promise<QImage> promise;
    const std::shared_future<QImage> result;
};

struct Decoded {
    QHash<QString, QPixmap> byName;
    QStringList order;
    // Pictures decoded ahead, not yet asked for.
    QHash<QString, std::shared_ptr<Ahead>> pending;
};

// Never destroyed: pixmaps must not outlive the application's teardown in a static destructor.
Decoded& decoded()
{
    static auto* d = new Decoded;
    return *d;
}
} // namespace

QByteArray encodedPicture(const QString& name)
{
    registerPictures();
    QFile f(QStringLiteral(":/pictures/") + name);
    if (name.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {
void decodeAhead(Ahead& job)
{
    if (job.taken.exchange(true))
        return;
    try {
        const QByteArray bytes = encodedPicture(job.name);
        if (bytes.isEmpty())
            throw std::invalid_argument("no such picture");
        job.promise.set_value(decode(bytes));
    } catch (...) {
        job.promise.set_exception(std::current_exception());
    }
}

// Runs on a thread of its own, one picture after another: decodes side by side faulted their
// pages in at the same time as the GUI thread loaded its fonts, and slowed it more than they gained.
void startDecoding(const std::vector<std::shared_ptr<Ahead>>& jobs)
{
    for (const std::shared_ptr<Ahead>& job : jobs)
        decodeAhead(*job);
}
} // namespace

void prefetch(const QStringList& names)
{
    // The GUI thread only notes what is coming: reading the pictures and starting a thread for
    // each cost it several milliseconds at start-up.
    Decoded& d = decoded();
    std::vector<std::shared_ptr<Ahead>> jobs;
    for (const QString& name : names) {
        if (d.byName.contains(name) || d.pending.contains(name))
            continue;
        jobs.push_back(std::make_shared<Ahead>(name));
        d.pending.insert(name, jobs.back());
    }
    if (jobs.empty())
        return;
    // Where no thread can be made, each picture is decoded when it is asked for.
    try {
        std::thread(startDecoding, std::move(jobs)).detach();
    } catch (const std::system_error&) {
    }
}

QPixmap picture(const QString& name)
{
    Decoded& d = decoded();
    const auto it = d.byName.constFind(name);
    if (it != d.byName.constEnd())
        return *it;
    QImage image;
    bool done = false;
    if (const auto pending = d.pending.constFind(name); pending != d.pending.constEnd()) {
        const std::shared_ptr<Ahead> job = *pending;
        d.pending.erase(pending);
        // Begun on the thread: its result is waited for; a decode that failed there (out of
        // memory) is tried again here.
        if (job->taken.exchange(true)) {
            try {
                image = job->result.get();
                done = true;
            } catch (...) {
            }
        }
    }
    if (!done) {
        const QByteArray bytes = encodedPicture(name);
        if (bytes.isEmpty())
            return {};
        image = decode(bytes);
    }
    // Taken over as it is: the pixmap keeps the image's own pixels.
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    d.byName.insert(name, pixmap);
    d.order.append(name);
    return pixmap;
}

QStringList decodedPictures() { return decoded().order; }

QIcon applicationIcon()
{
    static const QIcon* icon = new QIcon(picture(QStringLiteral("icon")));
    return *icon;
}

} // namespace assets

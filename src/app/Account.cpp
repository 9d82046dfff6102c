/*
 * Stores the teacher account as a user number and an argon2id password digest in an INI file, and
 * checks typed credentials against it with libsodium. load runs its checks in a set order: a
 * regular file, the owner and write permissions of the file and its folder, readability, value
 * types, then digest format. It records the first one that fails as the account's State, with an
 * Exposure when permissions are the cause. save validates its inputs, hashes the password, takes a
 * lock file and replaces the file in one rename with owner-only permissions. problem and
 * unsafeProblem turn a non-Set state into the message shown to the user, and matches refuses
 * everything unless the state is Set.
 */
#include "Account.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {
const QString kUserKey = QStringLiteral("Teacher/UserNumber");
const QString kDigestKey = QStringLiteral("Teacher/PasswordDigest");
// validDigest accepts only digests with this prefix, so digests of other libsodium algorithms load
// as Unreadable.
const QByteArray kDigestPrefix = QByteArrayLiteral("$argon2id$");

// sodium_init returns 1 when already initialised and -1 only on failure, so this can be called
// before each use.
bool sodiumReady() { return sodium_init() >= 0; }

// The password's bytes, wiped when they are no longer needed.
class Secret {
public:
    // Only this UTF-8 array is zeroed by the destructor; the QString passed in is left as it is.
    explicit Secret(const QString& text) : m_bytes(text.toUtf8()) {}
    ~Secret() { sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    // Copying is deleted so no second array of the password bytes outlives the wipe.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

// Blanks are the ASCII space and the ideographic space U+3000; tabs and other whitespace are not
// trimmed.
bool isBlank(QChar c) { return c == QChar(u' ') || c == QChar(u'\u3000'); }

bool validDigest(const QByteArray& digest)
{
    // The length must stay below crypto_pwhash_STRBYTES because libsodium needs room for the
    // terminating zero in that buffer.
    if (!digest.startsWith(kDigestPrefix) || digest.size() >= crypto_pwhash_STRBYTES)
        return false;
    // needs_rehash returns -1 only for a string it cannot parse; 0 and 1 both pass, so a digest
    // made with other cost parameters still loads.
    return crypto_pwhash_str_needs_rehash(digest.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

// Like ssh with its keys: only the user running the program (or root) may be able to change
// what it trusts. A sticky folder keeps others from renaming or removing our file in it.
std::optional<Account::Exposure> exposed(const QString& path, bool isFolder)
{
    // A path that cannot be stat'ed yields nullopt, so a missing file or folder is not reported as
    // exposed. A folder with mode 1777, such as a sticky temp folder, passes: it is world-writable
    // but sticky.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return Account::Exposure{Account::Exposure::Kind::OwnedByOther, path, isFolder};
    const bool sticky = isFolder && (st.st_mode & S_ISVTX);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)
        return Account::Exposure{Account::Exposure::Kind::WritableByOthers, path, isFolder};
    return std::nullopt;
}

QString shellQuoted(const QString& path)
{
    // Paths made only of these characters are printed bare; any other path is single-quoted with
    // each quote written as '\'', so it's becomes 'it'\''s'.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    return u'\'' + QString(path).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// A value as QSettings reads it back: quoted, so commas and semicolons stay text.
QByteArray iniValue(const QString& text)
{
    // Backslashes and double quotes are escaped for the quoted form, and a leading @ is doubled
    // because QSettings treats @-prefixed values as typed data. For example, @home is written as
    // "@@home".
    QByteArray escaped = text.toUtf8().replace('\\', "\\\\").replace('"', "\\\"");
    if (escaped.startsWith('@'))
        escaped.prepend('@');
    return '"' + escaped + '"';
}

bool hasControlCharacter(const QString& text)
{
    // A tab or newline in the user number would break the line-based INI text that save builds by
    // hand.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool writeAll(int fd, const QByteArray& bytes)
{
    // Partial writes are continued from where they stopped and EINTR is retried. A return of 0
    // fails, and errno is left for replaceFile to read.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Replaces the file at path with bytes in one step. The new file is made by mkstemp, so it is
// private (0600) from the moment it exists, whatever the umask or the old file's mode.
// Returns 0 or the errno of the step that failed.
int replaceFile(const QString& path, const QByteArray& bytes)
{
    // mkstemp creates the temporary next to the target, so the later rename stays within one file
    // system.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return errno;
    // The && chain stops at the first failing step, so errno still holds that step's error.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    // A close error is reported only when every earlier step succeeded, so the first error is the
    // one returned.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename replaces the old file in one step, so a reader sees either the old setting or the new
    // one.
    if (ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        // EIO stands in when errno was 0, as after a write that returned 0 bytes.
        return error ? error : EIO;
    }
    // The rename itself lasts only once the folder is on disk too.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}
} // namespace

std::optional<Account::Exposure> Account::exposure(const QString& path)
{
    // The file is checked before its folder, and the first exposure found is the one reported.
    if (auto file = exposed(path, false))
        return file;
    return exposed(QFileInfo(path).absolutePath(), true);
}

QString Account::explain(const Exposure& e)
{
    const QString what = e.isFolder ? QStringLiteral("the folder %1 of the teacher account setting").arg(e.path)
                                    : QStringLiteral("the teacher account setting %1").arg(e.path);
    if (e.kind == Exposure::Kind::WritableByOthers)
        return QStringLiteral("%1 can be changed by other users, who could replace the password; "
                              "make it writable by its owner alone: chmod go-w %2")
            .arg(what, shellQuoted(e.path));
    return QStringLiteral("%1 belongs to another user, who could replace the password; %2")
        .arg(what, e.isFolder ? QStringLiteral("have it given to this user (chown) or choose a folder of your own")
                              : QStringLiteral("remove it and set the account again"));
}

QString Account::trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

Account Account::load(const QString& path)
{
    Account account;
    account.m_path = path;
    if (!QFileInfo(path).isFile()) {
        // A path that exists but is not a regular file, such as a folder, is Unreadable rather
        // than Missing.
        account.m_state = QFileInfo::exists(path) ? State::Unreadable : State::Missing;
        return account;
    }
    if ((account.m_exposure = exposure(path))) {
        account.m_state = State::Unsafe;
        return account;
    }
    // Unreadable is set before the remaining checks so that every early return below reports it.
    account.m_state = State::Unreadable;
    QFile probe(path);
    // Opening the file tells an unreadable file apart before QSettings parses it.
    if (!probe.open(QIODevice::ReadOnly) || !sodiumReady())
        return account;
    probe.close();

    QSettings settings(path, QSettings::IniFormat);
    const QVariant user = settings.value(kUserKey);
    const QVariant digest = settings.value(kDigestKey);
    // An unquoted value with a comma comes back as a list rather than a QString and is rejected
    // here; this is why save quotes its values.
    if (settings.status() != QSettings::NoError || user.typeId() != QMetaType::QString
        || digest.typeId() != QMetaType::QString)
        return account;
    const QString userText = user.toString();
    const QByteArray digestBytes = digest.toString().toLatin1();
    // These are the same rules save applies to the user number, so matches can compare a trimmed
    // typed user with it exactly.
    if (userText.isEmpty() || trimBlanks(userText) != userText || !validDigest(digestBytes))
        return account;

    account.m_user = userText;
    account.m_digest = digestBytes;
    account.m_state = State::Set;
    return account;
}

// Returns an empty string on success, otherwise a message. Hashing is done before the lock is
// taken so that the lock covers only the write.
QString Account::save(const QString& path, const QString& userNumber, const QString& password,
                      const std::function<void(const QString& lockPath)>& waitingFor)
{
    if (userNumber.isEmpty() || trimBlanks(userNumber) != userNumber)
        return QStringLiteral("the user number must not be empty nor begin or end with a blank");
    if (hasControlCharacter(userNumber))
        return QStringLiteral("the user number must not hold control characters such as a tab");
    if (password.isEmpty() || trimBlanks(password) != password)
        return QStringLiteral("the password must not be empty nor begin or end with a blank");
    if (!sodiumReady())
        return QStringLiteral("libsodium could not be initialised");

    const QString folder = QFileInfo(path).absolutePath();
    if (!makeDataFolder(folder))
        return QStringLiteral("cannot make the folder of %1").arg(path);
    if (const auto e = exposed(folder, true))
        return explain(*e);

    char digest[crypto_pwhash_STRBYTES];
    {
        const Secret secret(password);
        if (crypto_pwhash_str(digest, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            return QStringLiteral("not enough memory to make the password digest");
    }

    // Keeps two writers (and anything writing the file through QSettings) from interleaving.
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    // tryLock(0) fails at once; waitingFor is called and a wait of kLockWaitMs follows only when
    // another holder has the lock, not for other lock errors.
    if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
        if (waitingFor)
            waitingFor(lockPath);
        lock.tryLock(kLockWaitMs);
    }
    if (!lock.isLocked()) {
        if (lock.error() != QLockFile::LockFailedError)
            return QStringLiteral("cannot make the lock file %1").arg(lockPath);
        qint64 pid = 0;
        QString host, app;
        const QString holder = lock.getLockInfo(&pid, &host, &app)
            ? QStringLiteral("held by %1 (process %2 on %3)").arg(app).arg(pid).arg(host)
            : QStringLiteral("left by an unknown process");
        return QStringLiteral("the setting is locked by %1, %2; if no other quenlo-admin is running, "
                              "remove that file and try again")
            .arg(lockPath, holder);
    }

    // PasswordDigest and UserNumber are written in the [Teacher] group, which are the keys load
    // reads through QSettings.
    const QByteArray ini = "[Teacher]\nPasswordDigest=" + iniValue(QString::fromLatin1(digest)) + "\nUserNumber="
        + iniValue(userNumber) + "\n";
    if (const int error = replaceFile(path, ini))
        return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    return QString();
}

QString Account::problem() const
{
    // %1 is the setting path in native separators, so the message names the same file load looked
    // at.
    const QString howToSet = QStringLiteral("请在终端用管理工具设置教师账户：\n"
                                            "    quenlo-admin account set 用户号\n"
                                            "然后按提示输入两次密码，再重新启动本程序。\n\n"
                                            "设置文件：%1")
                                 .arg(QDir::toNativeSeparators(m_path));
    switch (m_state) {
    case State::Set:
        return QString();
    case State::Missing:
        return QStringLiteral("尚未设置教师账户，教师登陆不会成功。\n\n") + howToSet;
    // Unreadable falls through to the message for a damaged or unreadable setting after the
    // switch.
    case State::Unreadable:
        break;
    case State::Unsafe:
        return unsafeProblem();
    }
    return QStringLiteral("教师账户设置已损坏或无法读取，教师登陆不会成功。\n\n") + howToSet;
}

QString Account::unsafeProblem() const
{
    // This is reached only from the Unsafe state, where load has set m_exposure.
    const Exposure& e = *m_exposure;
    const QString where = e.isFolder ? QStringLiteral("教师账户设置文件所在的文件夹") : QStringLiteral("教师账户设置文件");
    QString why;
    QString fix;
    if (e.kind == Exposure::Kind::WritableByOthers) {
        why = QStringLiteral("可被其他用户改写");
        fix = QStringLiteral("请在终端执行：\n    chmod go-w %1\n然后重新启动本程序。").arg(shellQuoted(e.path));
    } else {
        why = QStringLiteral("属于另一个用户");
        fix = e.isFolder ? QStringLiteral("请让系统管理员把该文件夹的所有者改为运行本程序的用户，然后重新启动本程序。")
                         : QStringLiteral("请删除该文件，在终端用管理工具重新设置教师账户：\n"
                                          "    quenlo-admin account set 用户号\n"
                                          "然后重新启动本程序。");
    }
    return QStringLiteral("%1%2，别人可以借此换掉教师密码，所以本程序不使用它，教师登陆不会成功。\n\n%3\n\n%4：%5")
        .arg(where, why, fix, e.isFolder ? QStringLiteral("文件夹") : QStringLiteral("设置文件"),
             QDir::toNativeSeparators(e.path));
}

bool Account::matches(const QString& typedUser, const QString& typedPassword) const
{
    if (m_state != State::Set)
        return false;
    // Both parts are checked every time, so the outcome takes the same work whichever is wrong.
    const bool userMatches = trimBlanks(typedUser) == m_user;
    // The typed password is trimmed too, matching save, which refuses passwords that begin or end
    // with a blank.
    const Secret secret(trimBlanks(typedPassword));
    // crypto_pwhash_str_verify returns 0 only when the password matches the digest.
    const bool passwordMatches = crypto_pwhash_str_verify(m_digest.constData(), secret.data(), secret.size()) == 0;
    return userMatches && passwordMatches;
}

} // namespace app

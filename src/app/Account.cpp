#include "Account.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <sodium.h>

namespace app {

namespace {
const QString kUserKey = QStringLiteral("Teacher/UserNumber");
const QString kDigestKey = QStringLiteral("Teacher/PasswordDigest");
const QByteArray kDigestPrefix = QByteArrayLiteral("$argon2id$");

bool sodiumReady() { return sodium_init() >= 0; }

// The password's bytes, wiped when they are no longer needed.
class Secret {
public:
    explicit Secret(const QString& text) : m_bytes(text.toUtf8()) {}
    ~Secret() { sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

bool isBlank(QChar c) { return c == QChar(u' ') || c == QChar(u'\u3000'); }

bool validDigest(const QByteArray& digest)
{
    if (!digest.startsWith(kDigestPrefix) || digest.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_needs_rehash(digest.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}
} // namespace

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
        account.m_state = QFileInfo::exists(path) ? State::Unreadable : State::Missing;
        return account;
    }
    account.m_state = State::Unreadable;
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly) || !sodiumReady())
        return account;
    probe.close();

    QSettings settings(path, QSettings::IniFormat);
    const QVariant user = settings.value(kUserKey);
    const QVariant digest = settings.value(kDigestKey);
    if (settings.status() != QSettings::NoError || user.typeId() != QMetaType::QString
        || digest.typeId() != QMetaType::QString)
        return account;
    const QString userText = user.toString();
    const QByteArray digestBytes = digest.toString().toLatin1();
    if (userText.isEmpty() || trimBlanks(userText) != userText || !validDigest(digestBytes))
        return account;

    account.m_user = userText;
    account.m_digest = digestBytes;
    account.m_state = State::Set;
    return account;
}

QString Account::save(const QString& path, const QString& userNumber, const QString& password)
{
    if (userNumber.isEmpty() || trimBlanks(userNumber) != userNumber)
        return QStringLiteral("the user number must not be empty nor begin or end with a blank");
    if (password.isEmpty() || trimBlanks(password) != password)
        return QStringLiteral("the password must not be empty nor begin or end with a blank");
    if (!sodiumReady())
        return QStringLiteral("libsodium could not be initialised");

    char digest[crypto_pwhash_STRBYTES];
    {
        const Secret secret(password);
        if (crypto_pwhash_str(digest, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            return QStringLiteral("not enough memory to make the password digest");
    }

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder of %1").arg(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.clear();
        settings.setValue(kUserKey, userNumber);
        settings.setValue(kDigestKey, QString::fromLatin1(digest));
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return QStringLiteral("cannot write %1").arg(path);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QString();
}

QString Account::problem() const
{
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
    case State::Unreadable:
        break;
    }
    return QStringLiteral("教师账户设置已损坏或无法读取，教师登陆不会成功。\n\n") + howToSet;
}

bool Account::matches(const QString& typedUser, const QString& typedPassword) const
{
    if (m_state != State::Set)
        return false;
    // Both parts are checked every time, so the outcome takes the same work whichever is wrong.
    const bool userMatches = trimBlanks(typedUser) == m_user;
    const Secret secret(trimBlanks(typedPassword));
    const bool passwordMatches = crypto_pwhash_str_verify(m_digest.constData(), secret.data(), secret.size()) == 0;
    return userMatches && passwordMatches;
}

} // namespace app

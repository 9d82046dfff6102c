/*
 * Tests app::Account. save writes a setting holding a user number and an Argon2id digest, load
 * reads it back into a state (Set, Missing, Unreadable or Unsafe) with a problem text, and matches
 * compares a user and password against it. Each test works inside its own QTemporaryDir, so no
 * file outlives the test that wrote it. The cases cover what is stored, which input save refuses,
 * how broken files load, file and folder permissions and owners, and user numbers that contain INI
 * syntax.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <app/Account.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using app::Account;

namespace {

class AccountTest : public ::testing::Test {
protected:
    QString path(const char* name = "account.ini") const { return dir.filePath(QString::fromUtf8(name)); }

    void write(const QString& file, const QByteArray& content)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir dir;
};

TEST_F(AccountTest, StoresOnlyASaltedArgon2idDigest)
{
    // The password carries '=', ',' and ';', so if it were written raw in any form, its ASCII part
    // would show up in the file.
    const QString password = QStringLiteral("密码 p=a,s;s");
    const QString user = QStringLiteral("教师01");
    // The parent folders do not exist yet, so save has to create them.
    const QString file = dir.filePath(QStringLiteral("new/folder/account.ini"));
    ASSERT_EQ(Account::save(file, user, password), QString());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    EXPECT_FALSE(stored.contains(password.toUtf8()));
    EXPECT_FALSE(stored.contains(QByteArrayLiteral("p=a,s;s")));
    EXPECT_TRUE(stored.contains(QByteArrayLiteral("$argon2id$")));
    // Neither the group nor others may read the stored file.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    const Account account = Account::load(file);
    ASSERT_EQ(account.state(), Account::State::Set);
    EXPECT_TRUE(account.problem().isEmpty());
    EXPECT_TRUE(account.matches(user, password));
    // Only the case of the last letter differs, so matching is case-sensitive.
    EXPECT_FALSE(account.matches(user, QStringLiteral("密码 p=a,s;S")));

    // The same password set twice gets a fresh salt.
    ASSERT_EQ(Account::save(path("again.ini"), user, password), QString());
    QFile again(path("again.ini"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Identical input stored with different bytes shows that each save draws its own salt.
    EXPECT_NE(again.readAll(), stored);
}

TEST_F(AccountTest, TrimsOnlyTheAsciiAndFullWidthSpaceAtEitherEnd)
{
    // Full-width U+3000 spaces are trimmed at both ends, while the space inside is kept.
    EXPECT_EQ(Account::trimBlanks(QStringLiteral(" \u3000 10 01\u3000  ")), QStringLiteral("10 01"));
    // A tab and a no-break space count as content, not as blanks to trim.
    EXPECT_EQ(Account::trimBlanks(QStringLiteral("\t1001\u00a0")), QStringLiteral("\t1001\u00a0"));
    EXPECT_EQ(Account::trimBlanks(QStringLiteral(" \u3000 ")), QString());
}

TEST_F(AccountTest, RefusesToSetAnAccountThatCouldNeverSignIn)
{
    const struct {
        QString user, password;
    } cases[] = {
        {QString(), QStringLiteral("pw")},
        {QStringLiteral("1001"), QString()},
        {QStringLiteral(" 1001"), QStringLiteral("pw")},
        {QStringLiteral("1001"), QStringLiteral("pw\u3000")},
    };
    // Each case is empty or has a blank at one end; save returns a message and writes no file.
    for (const auto& c : cases) {
        EXPECT_FALSE(Account::save(path(), c.user, c.password).isEmpty()) << c.user.toStdString() << "/" << c.password.toStdString();
        EXPECT_FALSE(QFile::exists(path()));
    }
}

TEST_F(AccountTest, MissingOrGarbledSettingMatchesNothingAndSaysHowToSetIt)
{
    ASSERT_EQ(Account::save(path("good.ini"), QStringLiteral("1001"), QStringLiteral("pw")), QString());
    QFile good(path("good.ini"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray digestLine;
    // Keeps the digest line from a real save so the broken files below can be built from it.
    for (const QByteArray& line : good.readAll().split('\n'))
        if (line.startsWith("PasswordDigest="))
            digestLine = line;
    ASSERT_FALSE(digestLine.isEmpty());

    const struct {
        const char* what;
        QByteArray content; // null: no file at all
        Account::State state;
    } cases[] = {
        {"missing", QByteArray(), Account::State::Missing},
        {"empty", QByteArray(""), Account::State::Unreadable},
        {"binary", QByteArray("\x00\xff\xfe[[=\x01", 8), Account::State::Unreadable},
        {"no digest", QByteArray("[Teacher]\nUserNumber=1001\n"), Account::State::Unreadable},
        {"password in the clear", QByteArray("[Teacher]\nUserNumber=1001\nPasswordDigest=pw\n"),
         Account::State::Unreadable},
        {"cut digest", "[Teacher]\nUserNumber=1001\n" + digestLine.left(40) + "\n", Account::State::Unreadable},
        {"no user number", "[Teacher]\n" + digestLine + "\n", Account::State::Unreadable},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("case") + QString::number(n++) + QStringLiteral(".ini");
        // Only the null content of the missing case skips writing; the empty case writes a
        // zero-byte file.
        if (!c.content.isNull())
            write(file, c.content);
        const Account account = Account::load(file);
        EXPECT_EQ(account.state(), c.state);
        EXPECT_FALSE(account.matches(QStringLiteral("1001"), QStringLiteral("pw")));
        // Even empty input must not match when there is no usable digest.
        EXPECT_FALSE(account.matches(QString(), QString()));
        EXPECT_TRUE(account.problem().contains(QStringLiteral("quenlo-admin account set")));
        EXPECT_TRUE(account.problem().contains(QDir::toNativeSeparators(file)));
    }

    // The intact lines together are a valid setting.
    write(path("whole.ini"), "[Teacher]\nUserNumber=1001\n" + digestLine + "\n");
    EXPECT_TRUE(Account::load(path("whole.ini")).matches(QStringLiteral("1001"), QStringLiteral("pw")));
}

TEST_F(AccountTest, SettingOthersCouldChangeIsRefusedWithWhatToDo)
{
    const uid_t other = 65534; // nobody
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        mode_t file, folder;
        bool fileOfOther, folderOfOther;
        bool culpritIsFolder; // which path the message names; neither: the setting is safe
        const char* fix;
    } cases[] = {
        {"private", 0600, 0700, false, false, false, nullptr},
        {"readable by all, writable by its owner alone", 0644, 0755, false, false, false, nullptr},
        {"in a sticky folder writable by all", 0600, 01777, false, false, false, nullptr},
        {"file writable by the group", 0620, 0700, false, false, false, "chmod go-w"},
        {"file writable by all", 0602, 0700, false, false, false, "chmod go-w"},
        {"folder writable by the group", 0600, 0770, false, false, true, "chmod go-w"},
        {"folder writable by all", 0600, 0777, false, false, true, "chmod go-w"},
        {"file of another user", 0600, 0700, true, false, false, "属于另一个用户"},
        {"folder of another user", 0600, 0755, false, true, true, "属于另一个用户"},
    };
    int n = 0;
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Changing a file's owner needs root; the other cases still run, and the skip is reported
        // after the loop.
        if ((c.fileOfOther || c.folderOfOther) && !root) {
            skipped = true; // only root can give a file to another user
            continue;
        }
        const QString folder = dir.filePath(QStringLiteral("f") + QString::number(n++));
        const QString file = folder + QStringLiteral("/account.ini");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(Account::save(file, QStringLiteral("1001"), QStringLiteral("pw")), QString());
        // The modes are applied after save, so save itself runs in an ordinary folder.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.file), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        if (c.fileOfOther) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), other, other), 0);
        }
        if (c.folderOfOther) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), other, other), 0);
        }

        const Account account = Account::load(file);
        if (!c.fix) {
            EXPECT_EQ(account.state(), Account::State::Set);
            EXPECT_TRUE(account.matches(QStringLiteral("1001"), QStringLiteral("pw")));
            continue;
        }
        EXPECT_EQ(account.state(), Account::State::Unsafe);
        EXPECT_FALSE(account.matches(QStringLiteral("1001"), QStringLiteral("pw")));
        // The message has to name the path actually at fault: for example, the folder for a 0770
        // folder holding a 0600 file.
        const QString culprit = c.culpritIsFolder ? folder : file;
        ASSERT_TRUE(account.unsafeBecause());
        EXPECT_EQ(account.unsafeBecause()->path, culprit);
        EXPECT_TRUE(account.problem().contains(QDir::toNativeSeparators(culprit))) << account.problem().toStdString();
        EXPECT_TRUE(account.problem().contains(QString::fromUtf8(c.fix))) << account.problem().toStdString();
        EXPECT_TRUE(account.problem().contains(QStringLiteral("教师登陆不会成功"))) << account.problem().toStdString();
        // Save refuses here as well, so no setting is written that load would then reject.
        if (c.culpritIsFolder) {
            EXPECT_FALSE(Account::save(file, QStringLiteral("1001"), QStringLiteral("pw")).isEmpty())
                << "nothing is set where it would be refused";
        }
    }
    if (skipped)
        GTEST_SKIP() << "the cases of another user's file or folder need root";
}

TEST_F(AccountTest, UserNumbersThatLookLikeIniSyntaxComeBackWhole)
{
    // Each number holds characters that carry meaning in INI files, such as a leading @,
    // separators, quotes, a backslash, brackets and a comment mark, plus one character beyond the
    // basic plane.
    const QString users[] = {
        QStringLiteral("@1001"),         QStringLiteral("@@1"),       QStringLiteral("@Variant(1)"),
        QStringLiteral("a,b;c=d"),       QStringLiteral("\"q\"\\x"), QStringLiteral("教师\U00020000 01"),
        QStringLiteral("[Teacher]"),     QStringLiteral("#1; x"),     QStringLiteral("'1'"),
    };
    for (const QString& user : users) {
        SCOPED_TRACE(user.toStdString());
        // Every case saves to the same path, so each save overwrites the one before it.
        ASSERT_EQ(Account::save(path(), user, QStringLiteral("pw")), QString());
        const Account account = Account::load(path());
        ASSERT_EQ(account.state(), Account::State::Set);
        EXPECT_TRUE(account.matches(user, QStringLiteral("pw")));
    }
    // A user number no one could type into the entry.
    EXPECT_FALSE(Account::save(path(), QStringLiteral("10\t01"), QStringLiteral("pw")).isEmpty());
}

} // namespace
